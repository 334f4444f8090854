#pragma once

#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

// What the harnesses share: a check that ends the run with a finding, and a scratch folder for
// parsers that read files.

// A property that must hold for every input; when it does not, the run stops with a finding.
inline void fuzzCheck(bool holds, const char *property)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", property);
        std::abort();
    }
}

// A folder of the harness process's own, made on first use, with the user's and machine's
// stores pointed into it, so that no input ever reaches the real ones. It lies in memory where
// the system has a place for that: a disk file rewritten for every input is flushed every time.
// Debug output is switched off: at thousands of inputs a second it would drown the fuzzer's.
class FuzzScratch
{
public:
    static FuzzScratch &instance()
    {
        static FuzzScratch scratch;
        return scratch;
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Writes `bytes` to the file at `relative`, making its folder; false when it cannot. Each
    // write gives the file a modification time of its own, so that readers that keep what
    // they read of a file until it changes (QSettings) read it again.
    bool write(const QString &relative, const QByteArray &bytes)
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               out.write(bytes) == bytes.size() &&
               out.setFileTime(QDateTime::fromSecsSinceEpoch(++m_writes, Qt::UTC),
                               QFileDevice::FileModificationTime);
    }

private:
    FuzzScratch()
        : m_dir(QDir(QStringLiteral("/dev/shm")).exists()
                    ? QStringLiteral("/dev/shm/nimbrel-fuzz-XXXXXX")
                    : QDir::tempPath() + QStringLiteral("/nimbrel-fuzz-XXXXXX"))
    {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "no scratch folder for the harness\n");
            std::abort();
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path(QStringLiteral("data"))));
        qputenv("NIMBREL_MACHINE_STORE", QFile::encodeName(path(QStringLiteral("machine"))));
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    }

    QTemporaryDir m_dir;
    qint64 m_writes = 0;
};
