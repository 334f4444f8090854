#include "diagnosis/system/kpluginfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "suite/ksuitefacts.h"

namespace pluginfolders {

namespace {

const QString &runIniPattern()
{
    static const QString pattern = QStringLiteral("lumo_*");
    return pattern;
}

const QString &accountLibraryPattern()
{
    static const QString pattern = QStringLiteral("klumoaccountsdk_*");
    return pattern;
}

const QStringList &cleanedPatterns()
{
    static const QStringList patterns = {runIniPattern(), accountLibraryPattern(),
                                         QStringLiteral("orvocloudsvrimp_*"),
                                         QStringLiteral("krpt_*")};
    return patterns;
}

// The file's text as UTF-8 up to its first zero byte; an unreadable file reads as empty.
QString textUpToZero(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    return QString::fromUtf8(bytes.constData(),
                             int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

// True at the first folder matching `pattern` whose `file` exists without `required` text.
bool anyFileLacks(const QString &pool, const QString &pattern, const QString &file,
                  const QString &required)
{
    const QDir dir(pool);
    if (pool.isEmpty() || !dir.exists())
        return false;
    for (const QString &folder : dir.entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = dir.filePath(folder) + file;
        if (QFileInfo::exists(path) && !textUpToZero(path).contains(required))
            return true;
    }
    return false;
}

bool isLink(const QFileInfo &entry)
{
    return entry.isSymLink() || entry.isJunction();
}

// A link to a folder is a folder entry on Windows (removed with RemoveDirectory) and a file
// entry elsewhere (unlink); neither call follows the link.
bool removeLink(const QString &path)
{
    return QFile::remove(path) || QDir().rmdir(path);
}

// Deletes what the listing shows of the folder (no hidden or system entries), depth first,
// removing links as links.
void removeContents(const QString &path)
{
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (isLink(entry)) {
            removeLink(entry.filePath());
        } else if (entry.isDir()) {
            removeContents(entry.filePath());
            dir.rmdir(entry.fileName());
        } else {
            dir.remove(entry.fileName());
        }
    }
}

} // namespace

QString productionPool()
{
    return QDir::toNativeSeparators(suitefacts::addonPoolFolder());
}

bool isRunIniEncrypted(const QString &pool)
{
    return anyFileLacks(pool, runIniPattern(), QStringLiteral("/run.ini"),
                        QStringLiteral("lumodesk.dll"));
}

bool isAccountIndexHtmlEncrypted(const QString &pool)
{
    return anyFileLacks(pool, accountLibraryPattern(),
                        QStringLiteral("/mui/zh_CN/res/newweblogin/index.html"),
                        QStringLiteral("<!DOCTYPE html>"));
}

bool cleanPluginFolders(const QString &pool)
{
    const QDir dir(pool);
    if (pool.isEmpty() || !dir.exists())
        return false;
    for (const QString &folder :
         dir.entryList(cleanedPatterns(), QDir::Dirs | QDir::NoDotAndDotDot))
        removeFolderTree(dir.filePath(folder));
    return true;
}

bool removeFolderTree(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo folder(path);
    const QString absolute = folder.absoluteFilePath();
    if (isLink(folder)) {
        const bool removed = removeLink(absolute);
        QDir().rmpath(folder.absolutePath());
        return removed;
    }
    if (!folder.exists())
        return true;
    removeContents(absolute);
    return QDir().rmpath(absolute);
}

} // namespace pluginfolders
