#include "runtime/kpluginssettings.h"

namespace tessrt {

KPluginsSettings::KPluginsSettings(QObject *parent)
    : KRegistrySettings(
          QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\Office\\6.0\\plugins"), parent)
{}

} // namespace tessrt
