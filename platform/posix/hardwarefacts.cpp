/*
 * Gathers disk, network and machine facts on Linux from a sysfs tree, a udev data folder, a device
 * folder and a machine-id file, each rooted at a path given in Sources. Disks are the sorted block
 * entries that have a device link, and a drive number is an index into that list, used both for
 * ATA IDENTIFY (through the driver, else SCSI pass-through) and for text descriptions from sysfs
 * and udev. Network adapters are the class/net entries with a parseable address. The physical ones
 * give deduplicated six-byte transport addresses, while a UUID node is drawn from the machine id
 * instead.
 */
#include "platform/hardwarefacts.h"

#include "platform/posix/readfile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::hardware {
namespace {

namespace fs = std::filesystem;
using platform::posix::readWholeFile;

// Limit for each SG_IO pass-through command, in milliseconds, as the sg header's timeout field
// takes it.
const unsigned kPassThroughTimeoutMs = 3000;
// ATA IDENTIFY DEVICE command code, placed in the command byte of both pass-through forms.
const std::uint8_t kIdentifyDevice = 0xEC;

// The identify data's text fields as word ranges: serial number, firmware revision, model.
const std::pair<int, int> kTextWords[] = {{10, 20}, {23, 27}, {27, 47}};

// Strips spaces, tabs and line ends at both ends, e.g. "  abc\n" gives "abc"; empty or all-blank
// text gives an empty string.
std::string trimmed(const std::string &text)
{
    const char *blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A missing or unreadable file reads as empty text, so callers only test for emptiness.
std::string fileText(const fs::path &path)
{
    const auto content = readWholeFile(path.string());
    return content ? trimmed(*content) : std::string();
}

// Sorted so the order, and with it each drive number, does not depend on directory listing order.
// A missing folder or a listing error ends the scan with what was read so far, possibly nothing.
std::vector<std::string> entryNames(const fs::path &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// symlink_status makes a link count even when its target is missing; any error reads as absent.
bool entryExists(const fs::path &path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Keeps block entries with a device entry and leaves out the rest; the index into this sorted list
// is the drive number ataIdentify takes.
std::vector<std::string> diskNames(const Sources &sources)
{
    const fs::path block = fs::path(sources.sysfs) / "block";
    std::vector<std::string> names;
    for (const std::string &name : entryNames(block)) {
        if (entryExists(block / name / "device"))
            names.push_back(name);
    }
    return names;
}

// Swaps the two bytes of each word in the serial, firmware and model ranges; only data read
// through the driver is swapped, pass-through data stays as the device sent it.
void swapTextWords(IdentifyData &data)
{
    for (const auto &[begin, end] : kTextWords) {
        for (int word = begin; word < end; ++word)
            std::swap(data[2 * word], data[2 * word + 1]);
    }
}

// A nonzero return sends ataIdentify on to the SG_IO path.
bool identifyThroughDriver(int fd, IdentifyData &data)
{
    if (::ioctl(fd, HDIO_GET_IDENTITY, data.data()) != 0)
        return false;
    swapTextWords(data);
    return true;
}

// Sends one command block that reads kIdentifySize bytes into data. A zero ioctl return only means
// the request was handed over, so success also needs every status field zero and a residual count
// of zero, i.e. the whole block arrived.
bool identifyThroughPassThrough(int fd, std::uint8_t *command, unsigned char commandLength,
                                IdentifyData &data)
{
    unsigned char sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = commandLength;
    io.cmdp = command;
    io.dxfer_len = kIdentifySize;
    io.dxferp = data.data();
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = kPassThroughTimeoutMs;
    if (::ioctl(fd, SG_IO, &io) != 0)
        return false;
    return io.status == 0 && io.host_status == 0 && io.driver_status == 0 && io.resid == 0;
}

// PIO data-in, one sector counted in blocks, transferred from the device.
const std::uint8_t kPioDataIn = 4 << 1;
const std::uint8_t kSectorFromDevice = 0x0e;

// Tries the 16-byte ATA pass-through block first (sector count 1 in byte 6, command in byte 14),
// then the 12-byte form with the same fields at bytes 4 and 9 if the first is not answered.
bool identifyThroughSgIo(int fd, IdentifyData &data)
{
    std::uint8_t command16[16] = {0x85, kPioDataIn, kSectorFromDevice};
    command16[6] = 1;
    command16[14] = kIdentifyDevice;
    if (identifyThroughPassThrough(fd, command16, sizeof command16, data))
        return true;
    std::uint8_t command12[12] = {0xA1, kPioDataIn, kSectorFromDevice};
    command12[4] = 1;
    command12[9] = kIdentifyDevice;
    return identifyThroughPassThrough(fd, command12, sizeof command12, data);
}

// "<major>:<minor>" of a block device, for udev's data file.
std::string udevValue(const Sources &sources, const std::string &disk, const std::string &key)
{
    // Reads the disk's device number from sysfs, e.g. "8:0", opens udev's file "b8:0" and returns
    // the trimmed value of the first line starting "E:<key>="; the '=' keeps key ID_SERIAL from
    // matching ID_SERIAL_SHORT lines. Any missing file or key gives empty text.
    const std::string number = fileText(fs::path(sources.sysfs) / "block" / disk / "dev");
    if (number.empty())
        return std::string();
    const auto content = readWholeFile((fs::path(sources.udevData) / ("b" + number)).string());
    if (!content)
        return std::string();
    const std::string prefix = "E:" + key + "=";
    std::size_t start = 0;
    while (start < content->size()) {
        std::size_t end = content->find('\n', start);
        if (end == std::string::npos)
            end = content->size();
        if (content->compare(start, prefix.size(), prefix) == 0)
            return trimmed(content->substr(start + prefix.size(), end - start - prefix.size()));
        start = end + 1;
    }
    return std::string();
}

// First non-empty text in order, else empty; every alternative is computed before the choice,
// since they arrive as arguments.
std::string firstNonEmpty(std::initializer_list<std::string> texts)
{
    for (const std::string &text : texts) {
        if (!text.empty())
            return text;
    }
    return std::string();
}

// Model from the device entry; firmware from rev, else firmware_rev; serial from the device, then
// the block entry, then udev's short serial, then its full serial. A field with no source stays
// empty.
DiskDescription describeDisk(const Sources &sources, const std::string &disk)
{
    const fs::path block = fs::path(sources.sysfs) / "block" / disk;
    DiskDescription description;
    description.model = fileText(block / "device" / "model");
    description.firmwareRevision = firstNonEmpty(
        {fileText(block / "device" / "rev"), fileText(block / "device" / "firmware_rev")});
    description.serialNumber = firstNonEmpty(
        {fileText(block / "device" / "serial"), fileText(block / "serial"),
         udevValue(sources, disk, "ID_SERIAL_SHORT"), udevValue(sources, disk, "ID_SERIAL")});
    return description;
}

// Parses colon-separated hex bytes of one or two digits each, e.g. "0a:1B:3" gives 0x0a, 0x1b,
// 0x03. An empty part, a longer part or a non-hex character rejects the whole text, as does empty
// text.
std::optional<std::vector<std::uint8_t>> parseAddress(const std::string &text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find(':', position);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(position, end - position);
        if (part.empty() || part.size() > 2 ||
            part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(part, nullptr, 16)));
        position = end + 1;
    }
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

// The bus is the last component of the subsystem link. A virtio device names its own subsystem, so
// the device path is resolved and its parent asked instead, repeating until a non-virtio bus, or
// an error, which gives empty text.
std::string busOf(const fs::path &device)
{
    std::error_code error;
    const std::string bus = fs::read_symlink(device / "subsystem", error).filename().string();
    if (error)
        return std::string();
    if (bus != "virtio")
        return bus;
    const fs::path resolved = fs::canonical(device, error);
    return error ? std::string() : busOf(resolved.parent_path());
}

// Physical means the interface has a device link, and only then is a bus looked up. Ethernet needs
// type 1, the ARP hardware type Linux also reports for wireless interfaces, hence the wireless and
// phy80211 checks.
NetworkAdapter describeAdapter(const fs::path &entry, std::vector<std::uint8_t> address)
{
    NetworkAdapter adapter;
    adapter.name = entry.filename().string();
    adapter.physical = entryExists(entry / "device");
    if (adapter.physical)
        adapter.bus = busOf(entry / "device");
    const bool wireless = entryExists(entry / "wireless") || entryExists(entry / "phy80211");
    adapter.ethernet = fileText(entry / "type") == "1" && !wireless;
    adapter.address = std::move(address);
    return adapter;
}

} // namespace

std::optional<IdentifyData> ataIdentify(int driveNumber, const Sources &sources)
{
    // A drive number indexes the sorted disk list, so -1 or a number past its end gives empty.
    const std::vector<std::string> disks = diskNames(sources);
    if (driveNumber < 0 || static_cast<std::size_t>(driveNumber) >= disks.size())
        return std::nullopt;
    const std::string path = (fs::path(sources.dev) / disks[std::size_t(driveNumber)]).string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    IdentifyData data{};
    // The driver query is tried first and SG_IO only if it fails; the descriptor is closed before
    // the data is checked.
    const bool answered = identifyThroughDriver(fd, data) || identifyThroughSgIo(fd, data);
    ::close(fd);
    // Word 0 bit 15 marks the packet (ATAPI) devices that Windows leaves out by their capability.
    const bool packetDevice = (data[1] & 0x80) != 0;
    if (!answered || packetDevice)
        return std::nullopt;
    return data;
}

// One description per disk in drive-number order, so index i describes the same disk as
// ataIdentify(i).
std::vector<DiskDescription> diskDescriptions(const Sources &sources)
{
    std::vector<DiskDescription> disks;
    for (const std::string &disk : diskNames(sources))
        disks.push_back(describeDisk(sources, disk));
    return disks;
}

// Adapters in name order; an entry whose address file is missing or not hex bytes is skipped, so
// each adapter has at least one address byte.
std::vector<NetworkAdapter> networkAdapters(const Sources &sources)
{
    const fs::path net = fs::path(sources.sysfs) / "class" / "net";
    std::vector<NetworkAdapter> adapters;
    for (const std::string &name : entryNames(net)) {
        const auto address = parseAddress(fileText(net / name / "address"));
        if (address)
            adapters.push_back(describeAdapter(net / name, *address));
    }
    return adapters;
}

// Addresses of physical adapters with exactly six bytes, each kept once in first-seen order;
// virtual adapters and other lengths are skipped.
std::vector<std::array<std::uint8_t, 6>> transportAddresses(const Sources &sources)
{
    std::vector<std::array<std::uint8_t, 6>> addresses;
    for (const NetworkAdapter &adapter : networkAdapters(sources)) {
        if (!adapter.physical || adapter.address.size() != 6)
            continue;
        std::array<std::uint8_t, 6> address;
        std::copy(adapter.address.begin(), adapter.address.end(), address.begin());
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    return addresses;
}

// Takes the first 12 hex digits of the trimmed machine id as six bytes, e.g. an id starting
// "a0b1c2d3e4f5" gives a0 b1 c2 d3 e4 f5; the whole id must be hex and at least 12 digits long.
std::optional<std::array<std::uint8_t, 6>> sequentialUuidNode(const Sources &sources)
{
    const std::string id = fileText(sources.machineId);
    if (id.size() < 12 || id.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    std::array<std::uint8_t, 6> node;
    for (std::size_t i = 0; i < node.size(); ++i)
        node[i] = static_cast<std::uint8_t>(std::stoul(id.substr(2 * i, 2), nullptr, 16));
    // Sets the multicast bit of the first byte, as RFC 4122 asks of a node not taken from a
    // network card; in the example a0 becomes a1.
    node[0] |= 0x01;
    return node;
}

} // namespace platform::hardware
