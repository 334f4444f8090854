/*
 * Turns suite-relative paths written with backslashes into native paths.
 */
#include "diagnosis/system/ksuitepaths.h"

#include <QDir>

namespace suitepaths {

QString underInstallRoot(const QString &root, const QString &relative)
{
    QString path = root + QLatin1Char('/') + relative;
    // Every backslash, the root's included, becomes "/" before conversion. For example, root
    // "C:\Suite" and relative "office6\addons" give "C:\Suite\office6\addons" on Windows.
    return QDir::toNativeSeparators(path.replace(QLatin1Char('\\'), QLatin1Char('/')));
}

QString installRootParent(const QString &root)
{
    if (root.isEmpty())
        return QString();
    // cleanPath folds the appended ".." away, so "C:/Suite/bin" becomes "C:/Suite".
    return QDir::toNativeSeparators(
        QDir::cleanPath(QDir::fromNativeSeparators(root) + QStringLiteral("/..")));
}

} // namespace suitepaths
