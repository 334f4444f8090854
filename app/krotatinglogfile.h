#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

// A text log that never grows past a bound: once the next line would take the file past
// `maxBytes`, the file becomes "<path>.1" (replacing the one before) and a new file starts.
// So the two files together hold at most twice the bound. Lines come from any thread. A file
// that cannot be written loses its lines quietly: logging never stops the program.
class KRotatingLogFile
{
public:
    static constexpr qint64 kDefaultMaxBytes = 192 * 1024;

    explicit KRotatingLogFile(const QString &path, qint64 maxBytes = kDefaultMaxBytes);

    QString path() const;
    // Appends `line` and a line end.
    void append(const QString &line);

private:
    bool openFile();
    void rotate();

    QMutex m_mutex;
    QString m_path;
    qint64 m_maxBytes;
    QFile m_file;
    // A log that cannot be opened stays off, rather than costing a folder check per message.
    bool m_unopenable = false;
};
