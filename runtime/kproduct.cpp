/*
 * Reads one product text from the common settings' "product" group. The answer is empty whenever
 * the store has reported an error.
 */
#include "runtime/kproduct.h"

#include "runtime/kcommonsettings.h"

namespace tessrt {
namespace product {

QString getString(const QString &key, int category)
{
    Q_UNUSED(category)
    const KCommonSettings settings;
    const QString text = settings.value(QStringLiteral("product/") + key).toString();
    // The status reflects the load at construction, so a store that could not be read gives empty
    // rather than a stale text.
    return settings.status() == QSettings::NoError ? text : QString();
}

} // namespace product
} // namespace tessrt
