#include "runtime/kinfo.h"

#include "runtime/kcommonsettings.h"

namespace tessrt {
namespace info {

QString version()
{
    const KCommonSettings settings;
    const QString text = settings.value(QStringLiteral("Version")).toString();
    return settings.status() == QSettings::NoError ? text : QString();
}

} // namespace info
} // namespace tessrt
