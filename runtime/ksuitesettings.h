#pragma once

#include <functional>

#include <QPair>
#include <QSettings>
#include <QString>
#include <QVector>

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

// Common settings of the trigger-dot monitor: "EnableReportTriggerDot" (true when missing),
// "ReportTriggerDotTimeout" and "ReportTriggerDotSupplyTime" in milliseconds (300000 and 5000
// when missing or no number).
bool reportTriggerDotEnabled();
int reportTriggerDotTimeoutMs();
int reportTriggerDotSupplyTimeMs();

// Plug-in settings: "debugmode" of the telemetry library, in any stored form ("0" when missing).
QString telemetryDebugMode();
// Plug-in settings: "isLoadSdk_Enable" of the account library; true when missing.
bool isLoadSdkEnabled();

// Cloud settings: the signed-in account's "userid".
QString accountUserId();
// Cloud settings: "forceLoginState"; false when missing.
bool forceLoginState();
void removeForceLoginState();
// Cloud settings: the login stages the suite's components stamped in "perfinfoc", each name
// with its time in milliseconds since 1970 (0 when the value is no number), in the store's
// order; none when the group cannot be read.
QVector<QPair<QString, quint64>> loginStageStamps();

} // namespace suitesettings
