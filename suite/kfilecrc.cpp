/*
 * Wraps libdeflate's CRC-32: crc32Update continues a running value and fileCrc32 folds a file's
 * blocks through it.
 */
#include "suite/kfilecrc.h"

#include <memory>

#include <libdeflate.h>

#include <QFile>

namespace filecrc {

quint32 crc32Update(quint32 crc, const void *data, std::size_t size)
{
    return libdeflate_crc32(crc, data, size);
}

quint32 fileCrc32(const QString &path)
{
    // Unbuffered: QFile's own buffer would copy every byte once more.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    const std::unique_ptr<char[]> block(new char[kReadBlockSize]);
    quint32 crc = 0;
    for (;;) {
        const qint64 got = file.read(block.get(), kReadBlockSize);
        // A failed read discards the partial sum and gives 0, like an unopenable file.
        if (got < 0)
            return 0;
        if (got == 0)
            return crc;
        crc = crc32Update(crc, block.get(), std::size_t(got));
    }
}

} // namespace filecrc
