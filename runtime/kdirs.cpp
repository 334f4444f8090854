/*
 * Builds the suite's folder paths from the install root and from the generic per-user data
 * location. It only forms strings and never touches the file system.
 */
#include "runtime/kdirs.h"

#include <QDir>
#include <QStandardPaths>

#include "runtime/ksuitesettings.h"

namespace tessrt {
namespace dirs {

QString frameworks(const QString &subPath)
{
    const QString root = suitesettings::installRoot();
    if (root.isEmpty())
        return QString();
    QString folder = root + QStringLiteral("/frameworks");
    if (!subPath.isEmpty())
        folder += QLatin1Char('/') + subPath;
    // cleanPath folds doubled and trailing separators, e.g. a subPath of "a//b/" gives
    // "<root>/frameworks/a/b".
    return QDir::cleanPath(folder);
}

QString quenlowHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quenlow");
}

} // namespace dirs
} // namespace tessrt
