#include "runtime/kpluginssettings.h"

namespace tessrt {

KPluginsSettings::KPluginsSettings(QObject *parent)
    : KRegistrySettings(registryKey(), parent)
{}

QString KPluginsSettings::registryKey()
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\Office\\6.0\\plugins");
}

} // namespace tessrt
