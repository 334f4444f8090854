/*
 * Opens the suite's plug-in settings, always under the current-user root, as a registry-backed
 * settings object.
 */
#include "runtime/kpluginssettings.h"

#include "runtime/ksuitekeys.h"

namespace tessrt {

KPluginsSettings::KPluginsSettings(QObject *parent)
    : KRegistrySettings(registryKey(), parent)
{}

QString KPluginsSettings::registryKey()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QLatin1String(suitekeys::kPlugins);
}

} // namespace tessrt
