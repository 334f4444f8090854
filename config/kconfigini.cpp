#include "config/kconfigini.h"

#include <QCoreApplication>
#include <QDir>

namespace config {

namespace {
const QLatin1String kFileName("Config.ini");
} // namespace

QString configIniPath()
{
    if (!QCoreApplication::instance())
        return QString();
    return configIniPath(QCoreApplication::applicationDirPath());
}

QString configIniPath(const QString &directory)
{
    const QDir dir(directory);
    if (!dir.exists(kFileName)) {
        const QStringList files = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &name : files) {
            if (name.compare(kFileName, Qt::CaseInsensitive) == 0)
                return dir.filePath(name);
        }
    }
    return dir.filePath(kFileName);
}

} // namespace config
