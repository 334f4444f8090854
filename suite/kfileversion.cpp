/*
 * Formats a Windows image's fixed file version as dotted text.
 */
#include "suite/kfileversion.h"

#include <QFile>

#include "platform/peversion.h"

QString fileVersionText(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const auto version =
        platform::pe::fixedFileVersionOfFile(QFile::encodeName(path).toStdString());
    if (!version)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version->fileVersionMS >> 16)
        .arg(version->fileVersionMS & 0xFFFF)
        .arg(version->fileVersionLS >> 16)
        .arg(version->fileVersionLS & 0xFFFF);
}
