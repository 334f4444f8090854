// Writes the file checksum list of an installation folder: every file below it, hidden ones
// included and links not followed, with its path relative to the folder ("\"-separated) and its
// CRC-32, in path order.
//   nimbrel-crcmap FOLDER [OUTPUT]
// OUTPUT defaults to FOLDER/utility/crcmap.dat; the list itself is never listed.
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "suite/kcrcmapreader.h"
#include "suite/kfilecrc.h"

namespace {

QList<QPair<QString, quint32>> listFolder(const QString &folder, const QString &output)
{
    const QDir root(folder);
    const QString outputPath = QFileInfo(output).absoluteFilePath();
    QStringList paths;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink() && it.fileInfo().absoluteFilePath() != outputPath)
            paths.append(root.relativeFilePath(path));
    }
    paths.sort();
    QList<QPair<QString, quint32>> entries;
    for (const QString &path : paths) {
        // A file that cannot be read would be listed with the CRC of an empty one.
        QFile file(root.filePath(path));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "nimbrel-crcmap: cannot read %s, left out\n", qPrintable(path));
            continue;
        }
        QString listed = path;
        entries.append({listed.replace(QLatin1Char('/'), QLatin1Char('\\')),
                        filecrc::fileCrc32(file.fileName())});
    }
    return entries;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty() || arguments.size() > 2 || !QFileInfo(arguments.at(0)).isDir()) {
        std::fputs("usage: nimbrel-crcmap FOLDER [OUTPUT]\n", stderr);
        return 2;
    }
    const QString folder = arguments.at(0);
    const QString output = arguments.value(1, folder + QStringLiteral("/utility/crcmap.dat"));
    const QByteArray bytes = KCrcMapReader::encode(listFolder(folder, output));
    QDir().mkpath(QFileInfo(output).path());
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "nimbrel-crcmap: cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
