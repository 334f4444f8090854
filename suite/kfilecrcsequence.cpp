#include "suite/kfilecrcsequence.h"

#include <QFile>
#include <QMutexLocker>

#include "suite/kfilecrc.h"

namespace {

// The ring: small blocks that stay in the processor's caches between the read and the sum, and
// enough of them that each side sleeps seldom. Waking a sleeping thread costs about as much as
// summing a block, so neither side wakes the other for every block: the summer sleeps until
// half the ring is filled, the reader until half of it is free again.
constexpr int kBlocks = 32;
constexpr qint64 kBlockSize = 128 * 1024;

} // namespace

KFileCrcSequence::KFileCrcSequence(const QStringList &paths)
    : m_paths(paths)
    , m_blocks(kBlocks)
{
    for (Block &block : m_blocks)
        block.data.reset(new char[kBlockSize]);
    m_reader = std::thread([this] { readAll(); });
}

KFileCrcSequence::~KFileCrcSequence()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_readerWakes.wakeOne();
    }
    m_reader.join();
}

bool KFileCrcSequence::next(quint32 &crc)
{
    if (m_given == m_paths.size())
        return false;
    crc = 0;
    for (bool last = false; !last;) {
        waitForFilledBlock();
        const Block &block = m_blocks[std::size_t(m_slot)];
        if (block.size > 0)
            crc = filecrc::crc32Update(crc, block.data.get(), std::size_t(block.size));
        if (block.failed)
            crc = 0;
        last = block.last;
        m_slot = (m_slot + 1) % kBlocks;
        blockSummed();
    }
    ++m_given;
    return true;
}

void KFileCrcSequence::readAll()
{
    int slot = 0;
    for (const QString &path : m_paths) {
        if (!readFile(path, slot))
            return;
    }
    // The last blocks, however few.
    const QMutexLocker lock(&m_mutex);
    m_summerWakes.wakeOne();
}

// False when the sequence stops.
bool KFileCrcSequence::readFile(const QString &path, int &slot)
{
    // Unbuffered: QFile's own buffer would copy every byte once more.
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    for (bool last = false; !last;) {
        if (!waitForEmptyBlock())
            return false;
        Block &block = m_blocks[std::size_t(slot)];
        block.size = opened ? file.read(block.data.get(), kBlockSize) : -1;
        block.failed = block.size < 0;
        block.last = last = block.size <= 0;
        slot = (slot + 1) % kBlocks;
        blockFilled();
    }
    return true;
}

// False when the sequence stops.
bool KFileCrcSequence::waitForEmptyBlock()
{
    const QMutexLocker lock(&m_mutex);
    while (m_filled == kBlocks && !m_stop) {
        m_readerWaits = true;
        m_readerWakes.wait(&m_mutex);
        m_readerWaits = false;
    }
    return !m_stop;
}

void KFileCrcSequence::blockFilled()
{
    const QMutexLocker lock(&m_mutex);
    ++m_filled;
    if (m_summerWaits && m_filled >= kBlocks / 2)
        m_summerWakes.wakeOne();
}

void KFileCrcSequence::waitForFilledBlock()
{
    const QMutexLocker lock(&m_mutex);
    while (m_filled == 0) {
        m_summerWaits = true;
        m_summerWakes.wait(&m_mutex);
        m_summerWaits = false;
    }
}

void KFileCrcSequence::blockSummed()
{
    const QMutexLocker lock(&m_mutex);
    --m_filled;
    if (m_readerWaits && m_filled <= kBlocks / 2)
        m_readerWakes.wakeOne();
}
