#pragma once

#include <memory>
#include <thread>
#include <vector>

#include <QMutex>
#include <QStringList>
#include <QWaitCondition>
#include <QtGlobal>

// The CRC-32s of a list of files, one after the other, as filecrc::fileCrc32 gives them. A
// thread of its own reads ahead into a ring of blocks while the caller sums the blocks already
// read, so that a check over many files takes about the time of the reads alone.
class KFileCrcSequence
{
public:
    explicit KFileCrcSequence(const QStringList &paths);
    // Stops the reading ahead where it is.
    ~KFileCrcSequence();

    KFileCrcSequence(const KFileCrcSequence &) = delete;
    KFileCrcSequence &operator=(const KFileCrcSequence &) = delete;

    // The CRC-32 of the next file in the list (0 when it cannot be opened or a read fails);
    // false when every file has been given.
    bool next(quint32 &crc);

private:
    // A piece of a file; `last` ends the file, after a failed read or at its end.
    struct Block
    {
        std::unique_ptr<char[]> data;
        qint64 size = 0;
        bool last = false;
        bool failed = false;
    };

    void readAll();
    bool readFile(const QString &path, int &slot);
    bool waitForEmptyBlock();
    void blockFilled();
    void waitForFilledBlock();
    void blockSummed();

    const QStringList m_paths;
    std::vector<Block> m_blocks;
    QMutex m_mutex;
    QWaitCondition m_readerWakes;
    QWaitCondition m_summerWakes;
    int m_filled = 0;
    bool m_readerWaits = false;
    bool m_summerWaits = false;
    bool m_stop = false;
    int m_given = 0;
    int m_slot = 0;
    std::thread m_reader;
};
