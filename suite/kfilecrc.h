#pragma once

#include <cstddef>

#include <QString>
#include <QtGlobal>

// The standard CRC-32 (reflected, polynomial 0xEDB88320, the one of zlib's crc32) that the
// suite's file checksum list uses.
namespace filecrc {

// The size of fileCrc32's reads. Large enough that the calls per byte cost nothing next to the
// copy out of the page cache, small enough to stay in the processor's cache between the read
// and the sum.
constexpr qint64 kReadBlockSize = 256 * 1024;

// Continues `crc` over `size` bytes; start from 0.
quint32 crc32Update(quint32 crc, const void *data, std::size_t size);

// The CRC-32 of a whole file; 0 when it cannot be opened or a read fails.
quint32 fileCrc32(const QString &path);

} // namespace filecrc
