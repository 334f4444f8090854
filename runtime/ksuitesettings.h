#pragma once

#include <functional>

#include <QSettings>
#include <QString>

// The values of the suite's settings that this program reads outside its own "knimbrel" group,
// one accessor each, so that every key and value name is written once and read one way: through
// the settings scope whose tree holds it. Texts are the values stored as text; a missing value,
// one stored as a number, or a store that cannot be read gives empty text.
namespace suitesettings {

// What `read` answers for the current user, or for the machine when that is empty.
QString userThenMachine(const std::function<QString(QSettings::Scope)> &read);

// Common settings, of the current user (user scope) or of the machine (system scope).
QString installRoot(QSettings::Scope scope = QSettings::UserScope);
QString version(QSettings::Scope scope = QSettings::UserScope);
QString distSrc(QSettings::Scope scope);
// The data folder the suite records for a packaged installation ("uwp" / "appDataPath").
QString packagedAppDataPath(QSettings::Scope scope);
// "disableGlobalInfoCollect": "1" switches the suite's telemetry off.
QString disableGlobalInfoCollect(QSettings::Scope scope);
// "infoGUID", the installation's identifier; the current user's only.
QString infoGuid();

// Plug-in settings: "debugmode" of the telemetry library, in any stored form ("0" when missing).
QString telemetryDebugMode();
// Plug-in settings: "isLoadSdk_Enable" of the account library; true when missing.
bool isLoadSdkEnabled();

// Cloud settings: the signed-in account's "userid".
QString accountUserId();
// Cloud settings: "forceLoginState"; false when missing.
bool forceLoginState();
void removeForceLoginState();

} // namespace suitesettings
