#include "platform/authenticode.h"

// What both backends read from the image itself: where its signature lies and what its digest
// covers. The signature's contents are read by each backend (posix/ with OpenSSL, win32/ with
// the system's CryptoAPI).
namespace platform::authenticode {

namespace {

constexpr std::uint32_t kSecurityDirectoryIndex = 4;
constexpr std::size_t kWinCertificateHeaderSize = 8;
constexpr std::uint16_t kWinCertRevision2 = 0x0200;
constexpr std::uint16_t kWinCertTypePkcsSignedData = 0x0002;

// Where the security data directory points and where its entry lies.
struct CertificateTable
{
    pe::Headers headers;
    std::size_t entry = 0;    // file offset of the data directory entry
    std::uint32_t offset = 0; // file offset of the table; 0 when the image is not signed
    std::uint32_t size = 0;
};

std::optional<CertificateTable> certificateTable(const pe::Bytes &file)
{
    const auto headers = pe::readHeaders(file);
    const auto entry =
        headers ? pe::dataDirectoryEntry(*headers, kSecurityDirectoryIndex) : std::nullopt;
    CertificateTable table;
    if (!entry || !file.u32(*entry, table.offset) || !file.u32(*entry + 4, table.size))
        return std::nullopt;
    table.headers = *headers;
    table.entry = *entry;
    // A table that is present lies inside the file, after the fields the digest skips.
    if ((table.offset != 0 || table.size != 0) &&
        (!file.has(table.offset, table.size) || table.offset < *entry + 8))
        return std::nullopt;
    return table;
}

} // namespace

std::optional<pe::Bytes> signedData(const pe::Bytes &file)
{
    const auto table = certificateTable(file);
    if (!table || table->size == 0)
        return std::nullopt;
    const auto entries = file.part(table->offset, table->size);
    std::uint32_t length = 0;
    std::uint16_t revision = 0;
    std::uint16_t type = 0;
    if (!entries || !entries->u32(0, length) || !entries->u16(4, revision) ||
        !entries->u16(6, type) || revision != kWinCertRevision2 ||
        type != kWinCertTypePkcsSignedData || length <= kWinCertificateHeaderSize)
        return std::nullopt;
    return entries->part(kWinCertificateHeaderSize, length - kWinCertificateHeaderSize);
}

std::vector<std::pair<std::size_t, std::size_t>> digestRanges(const std::uint8_t *data,
                                                              std::size_t size)
{
    const pe::Bytes file(data, size);
    const auto table = certificateTable(file);
    if (!table)
        return {};
    const std::size_t checksum = pe::checksumOffset(table->headers);
    const std::size_t entryEnd = table->entry + 8;
    if (checksum + 4 > table->entry || entryEnd > size)
        return {};
    std::vector<std::pair<std::size_t, std::size_t>> ranges = {{0, checksum},
                                                               {checksum + 4, table->entry}};
    if (table->size == 0) {
        ranges.emplace_back(entryEnd, size);
    } else {
        ranges.emplace_back(entryEnd, table->offset);
        ranges.emplace_back(std::size_t(table->offset) + table->size, size);
    }
    return ranges;
}

} // namespace platform::authenticode
