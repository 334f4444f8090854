/*
 * Appends UTF-8 lines to a size-bounded file under a mutex and opens the file lazily. When a line
 * would push the file past the bound, the file is moved aside to "<path>.1" and reopened.
 */
#include "app/krotatinglogfile.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

KRotatingLogFile::KRotatingLogFile(const QString &path, qint64 maxBytes)
    : m_path(path)
    , m_maxBytes(maxBytes)
{}

QString KRotatingLogFile::path() const
{
    return m_path;
}

void KRotatingLogFile::append(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen() && !openFile())
        return;
    // An empty file never rotates first, so an oversized line cannot loop. Example: with a bound
    // of 100, a size of 90 and a 20-byte line, the file rotates.
    if (m_file.size() > 0 && m_file.size() + bytes.size() > m_maxBytes) {
        rotate();
        if (!openFile())
            return;
    }
    // A line longer than the bound keeps only its start.
    m_file.write(bytes.left(static_cast<int>(m_maxBytes)));
    m_file.flush();
}

bool KRotatingLogFile::openFile()
{
    if (m_path.isEmpty() || m_unopenable)
        return false;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_file.setFileName(m_path);
    m_unopenable = !m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    return !m_unopenable;
}

void KRotatingLogFile::rotate()
{
    m_file.close();
    const QString previous = m_path + QStringLiteral(".1");
    QFile::remove(previous);
    // If the rename fails, the current file is deleted instead, so the reopened file still starts
    // empty.
    if (!QFile::rename(m_path, previous))
        QFile::remove(m_path);
}
