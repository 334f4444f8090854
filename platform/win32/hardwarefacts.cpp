/*
 * Gathers hardware identifiers on Windows, each from its own system source. These are ATA IDENTIFY
 * data through SMART ioctls, disk model, firmware and serial from WMI's Win32_DiskDrive, adapters
 * from GetAdaptersInfo joined with their registry class keys, MAC addresses from NetBIOS and
 * workstation transports, and a sequential UUID's node. A failing source yields an empty result or
 * nullopt rather than an error. The COM and BSTR wrappers hold their resources only for one call,
 * and the Sources argument is never read.
 */
#include "platform/hardwarefacts.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <utility>

#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>
#include <lm.h>
#include <nb30.h>
#include <rpc.h>
#include <wbemcli.h>
#include <winioctl.h>

#include "platform/dynamiclibrary.h"
#include "platform/registrystore.h"
#include "platform/win32/ownedhandle.h"
#include "platform/win32/widetext.h"

namespace platform::hardware {
namespace {

using win32::OwnedHandle;

// Only PhysicalDrive0 to PhysicalDrive3 are tried; other numbers get nullopt before any handle is
// opened.
constexpr int kDriveCount = 4;
// SENDCMDOUTPARAMS: its 16-byte header, then the sector.
constexpr std::size_t kAnswerHeader = 16;
// The output buffer is the header followed by kIdentifySize bytes of identify data, and only the
// part past the header is kept.
constexpr std::size_t kAnswerSize = kAnswerHeader + kIdentifySize;
// Drive/head register values for the master and slave on a channel; ataIdentify picks between them
// by the drive number's parity.
constexpr BYTE kMasterDriveHead = 0xA0;
constexpr BYTE kSlaveDriveHead = 0xB0;
constexpr DWORD kPhysicalAdapter = 0x4; // NCF_PHYSICAL
const char kAdapterClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
constexpr std::size_t kAddressSize = 6;

// Returns empty for an all-blank string, otherwise the span from the first to the last non-blank
// character: "  ST500 \r\n" gives "ST500".
std::string trimmed(const std::string &text)
{
    const char *blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The ATAPI bit of a drive in the version data's device map: bit 4 + n, as the map keeps one
// nibble of ATA drives and one of ATAPI drives.
bool isAtapiDrive(const GETVERSIONINPARAMS &version, int driveNumber)
{
    // For drive 1 the map is shifted by one and masked with 0x10, which tests bit 5.
    return ((version.bIDEDeviceMap >> driveNumber) & 0x10) != 0;
}

// ---- management layer (COM)

// Enters a COM apartment for the call when the thread has none; one the thread already has
// (of either kind) serves as well.
class ComApartment
{
public:
    ComApartment()
        : m_result(CoInitializeEx(nullptr, COINIT_MULTITHREADED))
    {}
    ~ComApartment()
    {
        // A failed initialization is not undone, so an apartment the thread was already in is left
        // alone.
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    HRESULT m_result;
};

// Owns one COM reference. It can be moved, so queryDisks can return it, but neither copied nor
// assigned, so each pointer is released exactly once.
template <typename Interface>
class ComPointer
{
public:
    ComPointer() = default;
    ~ComPointer()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    ComPointer(ComPointer &&other) noexcept
        : m_pointer(std::exchange(other.m_pointer, nullptr))
    {}
    ComPointer(const ComPointer &) = delete;
    ComPointer &operator=(const ComPointer &) = delete;
    ComPointer &operator=(ComPointer &&) = delete;

    Interface *operator->() const { return m_pointer; }
    Interface *get() const { return m_pointer; }
    Interface **out() { return &m_pointer; }
    void **outVoid() { return reinterpret_cast<void **>(&m_pointer); }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface *m_pointer = nullptr;
};

// Owns a BSTR copied from a wide string; get returns null if the allocation failed.
class Bstr
{
public:
    explicit Bstr(const wchar_t *text)
        : m_text(SysAllocString(text))
    {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    BSTR get() const { return m_text; }

private:
    BSTR m_text;
};

std::string textProperty(IWbemClassObject *row, const wchar_t *name)
{
    VARIANT value;
    VariantInit(&value);
    std::string text;
    // Only a non-null BSTR counts, so a missing property, another variant type or a failed Get
    // gives an empty string. The text is trimmed, so padded serials come back without blanks.
    if (SUCCEEDED(row->Get(name, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
        value.bstrVal)
        text = trimmed(win32::toUtf8(value.bstrVal, SysStringLen(value.bstrVal)));
    // Frees the BSTR that Get placed in value.
    VariantClear(&value);
    return text;
}

ComPointer<IEnumWbemClassObject> queryDisks(IWbemServices *services)
{
    ComPointer<IEnumWbemClassObject> rows;
    const Bstr language(L"WQL");
    const Bstr query(L"SELECT * FROM Win32_DiskDrive");
    // A failed query leaves rows null, which diskDescriptions treats as no disks.
    services->ExecQuery(language.get(), query.get(),
                        WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, rows.out());
    return rows;
}

// ---- adapters

struct AdapterClass
{
    // Zero when the Characteristics value is missing or not a DWORD.
    DWORD characteristics = 0;
    std::string componentId;
};

std::string textValue(const std::string &key, const char *name)
{
    const auto value = registry::readValue(registry::Root::HKLM, key, name);
    const auto *text = value ? std::get_if<std::string>(&*value) : nullptr;
    // Empty when the value is missing or is not a string.
    return text ? *text : std::string();
}

// The network class key of every adapter that has one, by its NetCfgInstanceId.
std::map<std::string, AdapterClass> adapterClasses()
{
    std::map<std::string, AdapterClass> classes;
    for (const std::string &sub : registry::subKeys(registry::Root::HKLM, kAdapterClassKey)) {
        const std::string key = std::string(kAdapterClassKey) + '\\' + sub;
        const std::string id = textValue(key, "NetCfgInstanceId");
        if (id.empty())
            continue;
        AdapterClass entry;
        const auto flags = registry::readValue(registry::Root::HKLM, key, "Characteristics");
        if (const auto *dword = flags ? std::get_if<std::uint32_t>(&*flags) : nullptr)
            entry.characteristics = *dword;
        entry.componentId = textValue(key, "ComponentId");
        // Subkeys without an instance id are skipped, and emplace keeps the first entry when two
        // subkeys share an id.
        classes.emplace(id, entry);
    }
    return classes;
}

using GetAdaptersInfoFunction = ULONG(WINAPI *)(PIP_ADAPTER_INFO, PULONG);

// GetAdaptersInfo's list, empty when it cannot be had.
std::vector<unsigned char> adapterInfo()
{
    DynamicLibrary library;
    // Resolved at run time, so a missing library or export gives an empty list.
    const auto getAdaptersInfo =
        library.load("Iphlpapi.dll")
            ? reinterpret_cast<GetAdaptersInfoFunction>(library.symbol("GetAdaptersInfo"))
            : nullptr;
    if (!getAdaptersInfo)
        return {};
    // Room for one adapter first; the call asks for more when there are more.
    ULONG size = sizeof(IP_ADAPTER_INFO);
    std::vector<unsigned char> buffer(size);
    ULONG result = getAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO *>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        // The second call uses the size the first reported; if the list grew in between, it fails
        // and the buffer is cleared.
        buffer.assign(size, 0);
        result = getAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO *>(buffer.data()), &size);
    }
    if (result != NO_ERROR)
        buffer.clear();
    return buffer;
}

// ---- transports

using Address = std::array<std::uint8_t, kAddressSize>;

// A linear search keeps first-seen order and drops repeats, so an address reported by both NetBIOS
// and the transports appears once.
void addOnce(std::vector<Address> &addresses, const Address &address)
{
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
        addresses.push_back(address);
}

UCHAR netbios(UCHAR command, UCHAR lana, void *buffer, WORD length)
{
    NCB block = {};
    block.ncb_command = command;
    block.ncb_lana_num = lana;
    block.ncb_buffer = static_cast<PUCHAR>(buffer);
    block.ncb_length = length;
    // Adapter status is asked of the local adapter by a call name of "*" padded with blanks.
    if (command == NCBASTAT) {
        std::fill(std::begin(block.ncb_callname), std::end(block.ncb_callname), UCHAR(' '));
        block.ncb_callname[0] = '*';
    }
    return Netbios(&block);
}

void addNetbiosAddresses(std::vector<Address> &addresses)
{
    LANA_ENUM lanas = {};
    if (netbios(NCBENUM, 0, &lanas, sizeof lanas) != NRC_GOODRET)
        return;
    struct
    {
        ADAPTER_STATUS status;
        NAME_BUFFER names[30];
    } answer;
    // Also bounded by MAX_LANA, as length comes from the system and the lana array holds no more.
    for (UCHAR i = 0; i < lanas.length && i < MAX_LANA; ++i) {
        // Each LANA is reset before its status is read; the reset's result is ignored.
        netbios(NCBRESET, lanas.lana[i], nullptr, 0);
        answer = {};
        if (netbios(NCBASTAT, lanas.lana[i], &answer, sizeof answer) != NRC_GOODRET)
            continue;
        Address address;
        std::copy_n(answer.status.adapter_address, kAddressSize, address.begin());
        addOnce(addresses, address);
    }
}

// "0050568C0001": twelve hexadecimal digits.
std::optional<Address> parseTransportAddress(const wchar_t *text)
{
    Address address{};
    for (std::size_t i = 0; i < kAddressSize * 2; ++i) {
        // The terminator is not a hex digit, so text shorter than twelve digits is rejected
        // without reading past its end.
        if (!text || !std::iswxdigit(text[i]))
            return std::nullopt;
        const wchar_t c = text[i];
        const int digit = c <= L'9' ? c - L'0' : (std::towlower(c) - L'a' + 10);
        // Each digit shifts into the low nibble of its byte: in "0050568C0001", digits 2 and 3
        // form byte 1 as 0x5 then 0x50.
        address[i / 2] = static_cast<std::uint8_t>(address[i / 2] << 4 | digit);
    }
    if (text[kAddressSize * 2] != L'\0')
        return std::nullopt;
    return address;
}

void addWorkstationTransports(std::vector<Address> &addresses)
{
    LPBYTE buffer = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    // MAX_PREFERRED_LENGTH lets the call allocate the whole list; only the entries read are
    // walked.
    if (NetWkstaTransportEnum(nullptr, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr) ==
        NERR_Success) {
        const auto *transports = reinterpret_cast<const WKSTA_TRANSPORT_INFO_0 *>(buffer);
        for (DWORD i = 0; i < read; ++i) {
            if (const auto address = parseTransportAddress(transports[i].wkti0_transport_address))
                addOnce(addresses, *address);
        }
    }
    // Freed whether or not the enumeration succeeded.
    if (buffer)
        NetApiBufferFree(buffer);
}

} // namespace

std::optional<IdentifyData> ataIdentify(int driveNumber, const Sources &)
{
    if (driveNumber < 0 || driveNumber >= kDriveCount)
        return std::nullopt;
    const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(driveNumber);
    // Opened for read and write, since both SMART requests below are sent on this handle;
    // OwnedHandle closes it on every return.
    const OwnedHandle drive(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        0, nullptr));
    GETVERSIONINPARAMS version = {};
    DWORD returned = 0;
    if (!drive || !DeviceIoControl(drive.get(), SMART_GET_VERSION, nullptr, 0, &version,
                                   sizeof version, &returned, nullptr))
        return std::nullopt;
    if (!(version.fCapabilities & CAP_ATA_ID_CMD) || isAtapiDrive(version, driveNumber))
        return std::nullopt;

    SENDCMDINPARAMS command = {};
    command.cBufferSize = kIdentifySize;
    command.irDriveRegs.bSectorCountReg = 1;
    command.irDriveRegs.bSectorNumberReg = 1;
    // Even drive numbers are masters and odd ones slaves: drive 3 gets 0xB0, drive 2 gets 0xA0.
    command.irDriveRegs.bDriveHeadReg = driveNumber % 2 ? kSlaveDriveHead : kMasterDriveHead;
    command.irDriveRegs.bCommandReg = ID_CMD;
    command.bDriveNumber = static_cast<BYTE>(driveNumber);
    // The driver must report at least kAnswerSize bytes, header and data, or the drive yields
    // nullopt.
    std::array<std::uint8_t, kAnswerSize> answer{};
    // The input ends where its data buffer would begin.
    if (!DeviceIoControl(drive.get(), SMART_RCV_DRIVE_DATA, &command, sizeof command - 1,
                         answer.data(), static_cast<DWORD>(answer.size()), &returned, nullptr) ||
        returned < kAnswerSize)
        return std::nullopt;
    IdentifyData data;
    std::copy(answer.begin() + kAnswerHeader, answer.end(), data.begin());
    return data;
}

std::vector<DiskDescription> diskDescriptions(const Sources &)
{
    // Declared first, so it is destroyed last, after every COM pointer and string below has been
    // released.
    const ComApartment apartment;
    ComPointer<IWbemLocator> locator;
    ComPointer<IWbemServices> services;
    const Bstr space(L"ROOT\\CIMV2");
    // Failing to create the locator or to connect to the namespace yields an empty list.
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                locator.outVoid())) ||
        FAILED(locator->ConnectServer(space.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.out())))
        return {};
    // The service acts for this process with its own identity.
    CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    const ComPointer<IEnumWbemClassObject> rows = queryDisks(services.get());
    std::vector<DiskDescription> disks;
    for (;;) {
        // A fresh holder each pass, so the previous row is released before the next is fetched.
        ComPointer<IWbemClassObject> row;
        ULONG count = 0;
        // The loop ends on a null enumerator, on any Next result other than S_OK (WBEM_S_FALSE at
        // the end, or an error), or on a count other than one.
        if (!rows || rows->Next(WBEM_INFINITE, 1, row.out(), &count) != S_OK || count != 1)
            break;
        disks.push_back(DiskDescription{textProperty(row.get(), L"Model"),
                                        textProperty(row.get(), L"FirmwareRevision"),
                                        textProperty(row.get(), L"SerialNumber")});
    }
    return disks;
}

std::vector<NetworkAdapter> networkAdapters(const Sources &)
{
    const std::vector<unsigned char> buffer = adapterInfo();
    if (buffer.empty())
        return {};
    // Read once and looked up per adapter, matching AdapterName against the NetCfgInstanceId the
    // class keys were stored under.
    const std::map<std::string, AdapterClass> classes = adapterClasses();
    std::vector<NetworkAdapter> adapters;
    for (auto *info = reinterpret_cast<const IP_ADAPTER_INFO *>(buffer.data()); info;
         info = info->Next) {
        NetworkAdapter adapter;
        adapter.name = info->AdapterName;
        const auto known = classes.find(adapter.name);
        // An adapter without a class key keeps the NetworkAdapter defaults for physical and bus.
        if (known != classes.end()) {
            adapter.physical = (known->second.characteristics & kPhysicalAdapter) != 0;
            adapter.bus = known->second.componentId;
        }
        adapter.ethernet = info->Type == MIB_IF_TYPE_ETHERNET;
        // Capped at the size of the Address array, so a larger reported length cannot read past
        // it.
        const UINT length = std::min<UINT>(info->AddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
        adapter.address.assign(info->Address, info->Address + length);
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

std::vector<std::array<std::uint8_t, 6>> transportAddresses(const Sources &)
{
    std::vector<Address> addresses;
    addNetbiosAddresses(addresses);
    addWorkstationTransports(addresses);
    return addresses;
}

std::optional<std::array<std::uint8_t, 6>> sequentialUuidNode(const Sources &)
{
    UUID uuid = {};
    const RPC_STATUS status = UuidCreateSequential(&uuid);
    // A node made up for want of an adapter is still this machine's for the session.
    if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY)
        return std::nullopt;
    std::array<std::uint8_t, 6> node;
    // The node is Data4's last six bytes, indexes 2 to 7.
    std::copy(uuid.Data4 + 2, uuid.Data4 + 8, node.begin());
    return node;
}

} // namespace platform::hardware
