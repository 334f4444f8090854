/*
 * Opens the suite's common settings as a registry-backed settings object. The scope picks the
 * current-user or local-machine root, under one shared sub-key.
 */
#include "runtime/kcommonsettings.h"

#include "runtime/ksuitekeys.h"

namespace tessrt {

KCommonSettings::KCommonSettings(QObject *parent)
    : KCommonSettings(QSettings::UserScope, parent)
{}

KCommonSettings::KCommonSettings(QSettings::Scope scope, QObject *parent)
    : KRegistrySettings(registryKey(scope), parent)
{}

QString KCommonSettings::registryKey(QSettings::Scope scope)
{
    // Any scope other than SystemScope, UserScope included, maps to the current-user root.
    const QString root = scope == QSettings::SystemScope ? QStringLiteral("HKEY_LOCAL_MACHINE\\")
                                                         : QStringLiteral("HKEY_CURRENT_USER\\");
    return root + QLatin1String(suitekeys::kCommon);
}

} // namespace tessrt
