/*
 * Opens the cloud service's settings, always under the current-user root, as a registry-backed
 * settings object.
 */
#include "runtime/korvocloudsettings.h"

#include "runtime/ksuitekeys.h"

namespace tessrt {

KOrvoCloudSettings::KOrvoCloudSettings(QObject *parent)
    : KRegistrySettings(registryKey(), parent)
{}

QString KOrvoCloudSettings::registryKey()
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QLatin1String(suitekeys::kOrvoCloud);
}

} // namespace tessrt
