#pragma once

#include <cstddef>

#include <QString>
#include <QtGlobal>

// The standard CRC-32 (reflected, polynomial 0xEDB88320, the one of zlib's crc32) that the
// suite's file checksum list uses.
namespace filecrc {

// Continues `crc` over `size` bytes; start from 0.
quint32 crc32Update(quint32 crc, const void *data, std::size_t size);

// The CRC-32 of a whole file; 0 when it cannot be opened or a read fails.
quint32 fileCrc32(const QString &path);

} // namespace filecrc
