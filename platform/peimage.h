#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// What the portable Windows image readers share: a bounds-checked view on a file's bytes and
// the location of the image's headers. Every offset read from a file goes through Bytes, so a
// truncated or hostile file gives an empty result, never a read outside it.
namespace platform::pe {

// A window on bytes; every read is checked against it.
class Bytes
{
public:
    Bytes(const std::uint8_t *data, std::size_t size);

    const std::uint8_t *data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // [offset, offset + length) lies inside, without overflow.
    bool has(std::size_t offset, std::size_t length) const;
    bool u16(std::size_t offset, std::uint16_t &out) const;
    bool u32(std::size_t offset, std::uint32_t &out) const;
    // The part [offset, offset + length); empty when it is not inside.
    std::optional<Bytes> part(std::size_t offset, std::size_t length) const;

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
};

// Where an image's headers lie in its file.
struct Headers
{
    std::size_t optionalHeader = 0;       // file offset of the optional header
    std::uint16_t optionalHeaderSize = 0; // as the COFF header gives it
    std::size_t dataDirectories = 0;      // file offset of the first data directory entry
    std::uint32_t dataDirectoryCount = 0; // NumberOfRvaAndSizes, as given
    std::size_t sectionTable = 0;         // file offset of the first section header
    std::uint16_t sectionCount = 0;
};

// The headers of a PE32 or PE32+ image: "MZ", e_lfanew, "PE\0\0", a known optional header
// magic. Empty when the data is not such an image.
std::optional<Headers> readHeaders(const Bytes &file);

// The file offset of data directory `index` (its RVA, then its size), when the directory count
// includes it and the entry lies inside the optional header.
std::optional<std::size_t> dataDirectoryEntry(const Headers &headers, std::uint32_t index);

// The file offset of the optional header's CheckSum field.
std::size_t checksumOffset(const Headers &headers);

} // namespace platform::pe
