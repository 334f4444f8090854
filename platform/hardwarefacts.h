#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Raw facts about the machine's disks and network adapters, from which the hardware identifiers
// are derived. Only facts: which adapters count, how texts are cut, padded, sorted and hashed is
// decided above this layer. Nothing throws; what cannot be read is left out.
namespace platform::hardware {

// Where the POSIX backend reads its facts, so that tests can lay out fake trees. The Windows
// backend asks the system and ignores them.
struct Sources
{
    std::string sysfs = "/sys";
    std::string dev = "/dev";
    std::string udevData = "/run/udev/data";
    std::string machineId = "/etc/machine-id";
};

// The size of ATA IDENTIFY DEVICE data: one sector.
constexpr std::size_t kIdentifySize = 512;
using IdentifyData = std::array<std::uint8_t, kIdentifySize>;

// The IDENTIFY DEVICE data (command 0xEC) of drive `driveNumber` (0-3), as the drive sends it:
// 256 little-endian words, text fields with their first character in the high byte of each
// word. Empty when the drive is missing, is no ATA drive or refuses the command.
//
// Windows: "\\.\PhysicalDrive<n>" opened for reading and writing (shared read and write);
// SMART_GET_VERSION (0x74080) must succeed with bit 0x1 (ATA identify) of the capabilities and
// without the drive's ATAPI bit in the device map (bit 0x10 << n: one nibble of ATA drives, one
// of ATAPI drives); then SMART_RCV_DRIVE_DATA (0x7C088) with drive-head 0xA0
// for even and 0xB0 for odd drive numbers, one sector; the data follow the 16-byte header of
// the 528-byte answer.
// POSIX: drive n is the n-th of the disks under <sysfs>/block that stand for hardware (those
// with a "device" link: loop, RAM, zram, device-mapper and md devices have none), sorted by
// name, opened as <dev>/<name>. First
// HDIO_GET_IDENTITY (libata hands its text fields back already in reading order, so they are
// turned back into the drive's order), then SG_IO with an ATA PASS-THROUGH (16) command, then
// (12); data with bit 15 of word 0 set (a packet device) do not count. Both calls need
// CAP_SYS_RAWIO, which root has; virtual disks (virtio, NVMe) answer neither.
std::optional<IdentifyData> ataIdentify(int driveNumber, const Sources &sources = Sources());

// One disk as the system's management layer describes it, texts without surrounding blanks.
struct DiskDescription
{
    std::string model;
    std::string firmwareRevision;
    std::string serialNumber;
};

// Every disk the system describes, in its order (Windows: WMI "ROOT\CIMV2",
// "SELECT * FROM Win32_DiskDrive", members "Model", "FirmwareRevision" and "SerialNumber", with
// COM initialised on the calling thread; the call may take seconds, so callers bound it).
// POSIX: the disks that ataIdentify() numbers, in that order; model from
// <sysfs>/block/<name>/device/model, firmware from device/rev or device/firmware_rev (NVMe), serial
// from device/serial, block/<name>/serial (virtio) or udev's ID_SERIAL_SHORT, else ID_SERIAL, in
// <udevData>/b<major>:<minor>.
std::vector<DiskDescription> diskDescriptions(const Sources &sources = Sources());

// One network adapter with a hardware address.
struct NetworkAdapter
{
    // Windows: the adapter name of GetAdaptersInfo (its NetCfgInstanceId). POSIX: the interface.
    std::string name;
    // Whether the system marks it as hardware. Windows: its key below
    // HKLM\SYSTEM\CurrentControlSet\Control\Class\{4D36E972-E325-11CE-BFC1-08002BE10318} has
    // bit 0x4 (NCF_PHYSICAL) in "Characteristics". POSIX: <sysfs>/class/net/<name>/device exists.
    bool physical = false;
    // The bus it is attached through. Windows: that key's "ComponentId" ("PCI\VEN_...",
    // "USB\...", "ROOT\..."), empty without a key. POSIX: the name of the bus of the linked
    // device ("pci", "xen", "usb", ...), where a virtio device counts as the bus its transport
    // sits on (a virtio network card on PCI is "pci", as Windows sees it); empty without a link.
    std::string bus;
    // Windows: GetAdaptersInfo type 6 (MIB_IF_TYPE_ETHERNET). POSIX: type 1 (ARPHRD_ETHER) and no
    // "wireless" or "phy80211" entry, since Windows gives wireless adapters a type of their own.
    bool ethernet = false;
    std::vector<std::uint8_t> address;
};

// The adapters in the system's order (Windows: GetAdaptersInfo, looked up in "Iphlpapi.dll" at
// run time, first with room for one entry and again with the size it asks for on
// ERROR_BUFFER_OVERFLOW; each entry joined with its class key by NetCfgInstanceId, exact
// comparison). POSIX: the entries of <sysfs>/class/net in name order, with "address" read as
// colon-separated hexadecimal bytes; adapters without a readable address are left out.
std::vector<NetworkAdapter> networkAdapters(const Sources &sources = Sources());

// The 6-byte addresses that the workstation's network transports are bound to, duplicates
// removed, in the system's order. Windows: the NetBIOS adapter status of every LAN adapter
// number (Netbios NCBENUM, NCBRESET, NCBASTAT) followed by the transports of
// NetWkstaTransportEnum. POSIX: these bind to hardware adapters only, so the addresses of the
// adapters with a "device" link, any bus and any type.
std::vector<std::array<std::uint8_t, 6>> transportAddresses(const Sources &sources = Sources());

// The node (the last 6 bytes) of a sequential UUID, which identifies this machine. Windows:
// UuidCreateSequential (RPC_S_UUID_LOCAL_ONLY accepted). POSIX: the first 6 bytes of the
// machine id (<machineId>, 32 hexadecimal digits) with the multicast bit set, as a node that
// does not come from an adapter is marked. Empty when neither is available.
std::optional<std::array<std::uint8_t, 6>> sequentialUuidNode(const Sources &sources = Sources());

} // namespace platform::hardware
