/*
 * Bounds-checked little-endian reads over a borrowed byte window, and the location of a PE image's
 * headers within it. readHeaders follows the DOS header's e_lfanew to the "PE\0\0" signature and
 * the COFF header, then uses the optional header's magic to find where NumberOfRvaAndSizes lies.
 * dataDirectoryEntry and checksumOffset turn those Headers into file offsets, which callers read
 * again through Bytes.
 */
#include "platform/peimage.h"

namespace platform::pe {

namespace {

constexpr std::uint16_t kDosMagic = 0x5A4D;        // "MZ"
constexpr std::uint32_t kPeSignature = 0x00004550; // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kDataDirectorySize = 8;
constexpr std::size_t kChecksumField = 64;

} // namespace

Bytes::Bytes(const std::uint8_t *data, std::size_t size)
    : m_data(data)
    , m_size(data ? size : 0)
{}

bool Bytes::has(std::size_t offset, std::size_t length) const
{
    // Comparing length with m_size - offset rather than offset + length cannot wrap: with size 10,
    // offset 8 and length 4, 4 <= 2 fails.
    return offset <= m_size && length <= m_size - offset;
}

bool Bytes::u16(std::size_t offset, std::uint16_t &out) const
{
    if (!has(offset, 2))
        return false;
    // Little-endian: bytes 0x4D, 0x5A give 0x5A4D, kDosMagic.
    out = static_cast<std::uint16_t>(m_data[offset] | (m_data[offset + 1] << 8));
    return true;
}

bool Bytes::u32(std::size_t offset, std::uint32_t &out) const
{
    if (!has(offset, 4))
        return false;
    out = static_cast<std::uint32_t>(m_data[offset]) |
          (static_cast<std::uint32_t>(m_data[offset + 1]) << 8) |
          (static_cast<std::uint32_t>(m_data[offset + 2]) << 16) |
          (static_cast<std::uint32_t>(m_data[offset + 3]) << 24);
    return true;
}

std::optional<Bytes> Bytes::part(std::size_t offset, std::size_t length) const
{
    if (!has(offset, length))
        return std::nullopt;
    return Bytes(m_data + offset, length);
}

std::optional<Headers> readHeaders(const Bytes &file)
{
    std::uint16_t dosMagic = 0;
    std::uint32_t peOffset = 0;
    std::uint32_t signature = 0;
    if (!file.u16(0, dosMagic) || dosMagic != kDosMagic || !file.u32(0x3C, peOffset) ||
        !file.u32(peOffset, signature) || signature != kPeSignature)
        return std::nullopt;
    // Widened before adding so a peOffset near 2^32 does not wrap; the COFF header follows the
    // 4-byte signature.
    const std::size_t coff = std::size_t(peOffset) + 4;
    Headers headers;
    std::uint16_t magic = 0;
    if (!file.u16(coff + 2, headers.sectionCount) ||
        !file.u16(coff + 16, headers.optionalHeaderSize))
        return std::nullopt;
    headers.optionalHeader = coff + kCoffHeaderSize;
    // The section table follows the optional header at its announced size, whatever its magic.
    headers.sectionTable = headers.optionalHeader + headers.optionalHeaderSize;
    if (!file.u16(headers.optionalHeader, magic))
        return std::nullopt;
    // The PE32+ layout puts NumberOfRvaAndSizes 16 bytes later than PE32.
    std::size_t countField = 0;
    if (magic == kPe32Magic)
        countField = 92;
    else if (magic == kPe32PlusMagic)
        countField = 108;
    else
        return std::nullopt;
    // The count must lie inside the optional header the COFF header announces.
    if (countField + 4 > headers.optionalHeaderSize ||
        !file.u32(headers.optionalHeader + countField, headers.dataDirectoryCount))
        return std::nullopt;
    headers.dataDirectories = headers.optionalHeader + countField + 4;
    return headers;
}

std::optional<std::size_t> dataDirectoryEntry(const Headers &headers, std::uint32_t index)
{
    // An entry must be both counted and inside the optional header: a PE32 header announced as 112
    // bytes holds only entries 0 and 1.
    const std::size_t entry = headers.dataDirectories + std::size_t(index) * kDataDirectorySize;
    if (index >= headers.dataDirectoryCount ||
        entry + kDataDirectorySize > headers.optionalHeader + headers.optionalHeaderSize)
        return std::nullopt;
    return entry;
}

std::size_t checksumOffset(const Headers &headers)
{
    // CheckSum lies at 64 in both layouts; this offset is not checked against any file.
    return headers.optionalHeader + kChecksumField;
}

} // namespace platform::pe
