#include "platform/peversion.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/peimage.h"

namespace platform::pe {

namespace {

constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kResourceEntrySize = 8;
constexpr std::size_t kResourceDataEntrySize = 16;
constexpr std::size_t kFixedFileInfoSize = 52;
constexpr std::uint32_t kHighBit = 0x80000000u;
// Images larger than this are not read into memory.
constexpr std::uint64_t kMaxFileSize = 1ull << 30;

struct Section
{
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

struct Image
{
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;
    std::vector<Section> sections;
};

bool readSections(const Bytes &file, std::size_t table, std::uint16_t count, Image &image)
{
    if (!file.has(table, std::size_t(count) * kSectionHeaderSize))
        return false;
    image.sections.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t header = table + i * kSectionHeaderSize;
        Section section;
        file.u32(header + 12, section.virtualAddress);
        file.u32(header + 16, section.rawSize);
        file.u32(header + 20, section.rawOffset);
        image.sections.push_back(section);
    }
    return true;
}

std::optional<Image> readImage(const Bytes &file)
{
    const auto headers = readHeaders(file);
    const auto entry =
        headers ? dataDirectoryEntry(*headers, kResourceDirectoryIndex) : std::nullopt;
    Image image;
    if (!entry || !file.u32(*entry, image.resourceRva) ||
        !file.u32(*entry + 4, image.resourceSize) || image.resourceRva == 0 ||
        image.resourceSize == 0 ||
        !readSections(file, headers->sectionTable, headers->sectionCount, image))
        return std::nullopt;
    return image;
}

// The section holding `rva` and the distance of `rva` into its raw data.
const Section *sectionOf(const Image &image, std::uint32_t rva, std::uint32_t &delta)
{
    for (const Section &section : image.sections) {
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize) {
            delta = rva - section.virtualAddress;
            return &section;
        }
    }
    return nullptr;
}

// The file bytes of [rva, rva + length), when they lie in one section's raw data.
std::optional<Bytes> mapRva(const Bytes &file, const Image &image, std::uint32_t rva,
                            std::uint32_t length)
{
    std::uint32_t delta = 0;
    const Section *section = sectionOf(image, rva, delta);
    if (!section || length > section->rawSize - delta)
        return std::nullopt;
    return file.part(std::size_t(section->rawOffset) + delta, length);
}

// The file bytes from `rva` to the end of its section's raw data or of the file.
std::optional<Bytes> mapRvaToEnd(const Bytes &file, const Image &image, std::uint32_t rva)
{
    std::uint32_t delta = 0;
    const Section *section = sectionOf(image, rva, delta);
    if (!section)
        return std::nullopt;
    const std::size_t start = std::size_t(section->rawOffset) + delta;
    if (start >= file.size())
        return std::nullopt;
    const std::size_t length = std::min<std::size_t>(section->rawSize - delta, file.size() - start);
    return file.part(start, length);
}

// The OffsetToData of an entry of the directory at `directory`: the one with id `id`, or the
// first entry of all when `id` is empty.
std::optional<std::uint32_t> findEntry(const Bytes &resources, std::uint32_t directory,
                                       std::optional<std::uint32_t> id)
{
    std::uint16_t named = 0;
    std::uint16_t ids = 0;
    if (!resources.u16(std::size_t(directory) + 12, named) ||
        !resources.u16(std::size_t(directory) + 14, ids))
        return std::nullopt;
    const std::size_t count = std::size_t(named) + ids;
    const std::size_t entries = std::size_t(directory) + kResourceDirectorySize;
    if (count == 0 || !resources.has(entries, count * kResourceEntrySize))
        return std::nullopt;
    // Named entries come first; an id is looked for among the id entries only.
    for (std::size_t i = id ? named : 0; i < count; ++i) {
        std::uint32_t name = 0;
        std::uint32_t target = 0;
        resources.u32(entries + i * kResourceEntrySize, name);
        resources.u32(entries + i * kResourceEntrySize + 4, target);
        if (!id || name == *id)
            return target;
    }
    return std::nullopt;
}

// The offset of the sub-directory an entry points to; empty when it points to data.
std::optional<std::uint32_t> subDirectory(std::optional<std::uint32_t> target)
{
    if (!target || !(*target & kHighBit))
        return std::nullopt;
    return *target & ~kHighBit;
}

// The bytes of the first language of the first name of RT_VERSION.
std::optional<Bytes> versionResource(const Bytes &file, const Image &image)
{
    // Offsets in the tree count from its root; it may reach to the end of its section.
    const auto tree = mapRvaToEnd(file, image, image.resourceRva);
    if (!tree)
        return std::nullopt;
    const auto names = subDirectory(findEntry(*tree, 0, kRtVersion));
    const auto languages =
        names ? subDirectory(findEntry(*tree, *names, std::nullopt)) : std::nullopt;
    const auto data = languages ? findEntry(*tree, *languages, std::nullopt) : std::nullopt;
    std::uint32_t dataRva = 0;
    std::uint32_t dataSize = 0;
    if (!data || (*data & kHighBit) || !tree->has(*data, kResourceDataEntrySize) ||
        !tree->u32(*data, dataRva) || !tree->u32(std::size_t(*data) + 4, dataSize))
        return std::nullopt;
    return mapRva(file, image, dataRva, dataSize);
}

bool hasVersionInfoKey(const Bytes &block)
{
    static const char key[] = "VS_VERSION_INFO";
    for (std::size_t i = 0; i < sizeof key; ++i) { // with the terminating zero
        std::uint16_t unit = 0;
        if (!block.u16(6 + i * 2, unit) || unit != static_cast<unsigned char>(key[i]))
            return false;
    }
    return true;
}

std::optional<FixedFileVersion> readFixedFileInfo(const Bytes &resource)
{
    std::uint16_t length = 0;
    std::uint16_t valueLength = 0;
    if (!resource.u16(0, length) || !resource.u16(2, valueLength))
        return std::nullopt;
    const auto block = resource.part(0, length);
    if (!block || !hasVersionInfoKey(*block) || valueLength < kFixedFileInfoSize)
        return std::nullopt;
    // Header (6 bytes) and the key with its zero (32 bytes), aligned to 32 bits.
    const std::size_t value = (6 + 32 + 3) & ~std::size_t(3);
    std::uint32_t signature = 0;
    FixedFileVersion version;
    if (!block->has(value, kFixedFileInfoSize) || !block->u32(value, signature) ||
        signature != kFixedFileInfoSignature || !block->u32(value + 8, version.fileVersionMS) ||
        !block->u32(value + 12, version.fileVersionLS))
        return std::nullopt;
    return version;
}

} // namespace

std::optional<FixedFileVersion> fixedFileVersion(const std::uint8_t *data, std::size_t size)
{
    if (!data)
        return std::nullopt;
    const Bytes file(data, size);
    const auto image = readImage(file);
    const auto resource = image ? versionResource(file, *image) : std::nullopt;
    return resource ? readFixedFileInfo(*resource) : std::nullopt;
}

std::optional<FixedFileVersion> fixedFileVersionOfFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxFileSize)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char *>(bytes.data()), size))
        return std::nullopt;
    return fixedFileVersion(bytes.data(), bytes.size());
}

} // namespace platform::pe
