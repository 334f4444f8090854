#include "runtime/kcommonsettings.h"

namespace tessrt {

KCommonSettings::KCommonSettings(QObject *parent)
    : KRegistrySettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\Office\\6.0\\Common"),
                        parent)
{}

} // namespace tessrt
