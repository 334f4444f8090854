#include "platform/network.h"

#include <algorithm>
#include <tuple>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

namespace platform::net {
namespace {

// Tables that grow between the size query and the read are asked for again, a few times.
constexpr int kReadAttempts = 4;

std::string dotted(DWORD networkOrder)
{
    in_addr address = {};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? std::string(text) : std::string();
}

std::uint16_t hostPort(DWORD networkOrderPort)
{
    return ntohs(static_cast<u_short>(networkOrderPort));
}

// Fills `buffer` through `read(data, &size)`, which answers `tooSmall` while the buffer is short.
template <typename Read>
bool readTable(std::vector<unsigned char> &buffer, ULONG size, DWORD tooSmall, Read read)
{
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        buffer.assign(size, 0);
        const DWORD result = read(buffer.data(), &size);
        if (result == NO_ERROR)
            return true;
        if (result != tooSmall)
            return false;
    }
    return false;
}

auto sortKey(const MIB_TCPROW_OWNER_PID &row)
{
    return std::make_tuple(ntohl(row.dwLocalAddr), hostPort(row.dwLocalPort),
                           ntohl(row.dwRemoteAddr), hostPort(row.dwRemotePort));
}

} // namespace

std::optional<std::vector<TcpRow>> tcpSocketsOfProcess(std::uint32_t pid)
{
    ULONG size = 0;
    if (GetExtendedTcpTable(nullptr, &size, TRUE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0) !=
        ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    std::vector<unsigned char> buffer;
    const bool read =
        readTable(buffer, size, ERROR_INSUFFICIENT_BUFFER, [](void *data, ULONG *size) {
            return GetExtendedTcpTable(data, size, TRUE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
        });
    if (!read)
        return std::nullopt;
    const auto *table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID *>(buffer.data());
    std::vector<MIB_TCPROW_OWNER_PID> rows;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (table->table[i].dwOwningPid == pid)
            rows.push_back(table->table[i]);
    }
    // The system sorts by the address bytes as stored; callers expect numeric order.
    std::sort(rows.begin(), rows.end(),
              [](const auto &a, const auto &b) { return sortKey(a) < sortKey(b); });
    std::vector<TcpRow> result;
    for (const MIB_TCPROW_OWNER_PID &row : rows) {
        result.push_back({dotted(row.dwLocalAddr), hostPort(row.dwLocalPort),
                          dotted(row.dwRemoteAddr), hostPort(row.dwRemotePort), pid});
    }
    return result;
}

std::optional<std::vector<std::string>> adapterIpv4Addresses()
{
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW)
        return std::nullopt;
    std::vector<unsigned char> buffer;
    const bool read = readTable(buffer, size, ERROR_BUFFER_OVERFLOW, [](void *data, ULONG *size) {
        return GetAdaptersInfo(static_cast<IP_ADAPTER_INFO *>(data), size);
    });
    if (!read)
        return std::nullopt;
    std::vector<std::string> addresses;
    for (auto *adapter = reinterpret_cast<const IP_ADAPTER_INFO *>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (const IP_ADDR_STRING *entry = &adapter->IpAddressList; entry; entry = entry->Next) {
            // An adapter without an IPv4 address lists "0.0.0.0": the wildcard, which a socket
            // listening on every address would match, is no address of the adapter.
            const std::string address(entry->IpAddress.String);
            if (!address.empty() && address != "0.0.0.0")
                addresses.push_back(address);
        }
    }
    return addresses;
}

} // namespace platform::net
