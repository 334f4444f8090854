/*
 * Resolves the path of Config.ini in a folder, and falls back to a file whose name matches without
 * regard to case. The no-argument form works out the executable's folder once per process and
 * reuses it, so later calls never ask the platform again.
 */
#include "config/kconfigini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/systeminfo.h"

namespace config {

namespace {
const QLatin1String kFileName("Config.ini");
} // namespace

QString configIniPath()
{
    static const QString directory = [] {
        const std::string program = platform::system::executablePath();
        return program.empty() ? QString()
                               : QFileInfo(QFile::decodeName(QByteArray::fromStdString(program)))
                                     .absolutePath();
    }();
    return directory.isEmpty() ? QString() : configIniPath(directory);
}

QString configIniPath(const QString &directory)
{
    const QDir dir(directory);
    // The folder is scanned only when the exact name is missing; the files are sorted by name, so
    // the same folder always yields the same spelling.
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
