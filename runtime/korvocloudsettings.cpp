#include "runtime/korvocloudsettings.h"

namespace tessrt {

KOrvoCloudSettings::KOrvoCloudSettings(QObject *parent)
    : KRegistrySettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\orvocloud"), parent)
{}

} // namespace tessrt
