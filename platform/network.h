#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Network facts of the machine. Addresses are IPv4 dotted texts. Nothing throws.
namespace platform::net {

// One IPv4 TCP socket and the process that owns it.
struct TcpRow
{
    std::string localAddress;
    std::uint16_t localPort = 0; // host byte order
    std::string remoteAddress;
    std::uint16_t remotePort = 0;
    std::uint32_t ownerPid = 0;
};

// The IPv4 TCP sockets owned by `pid`, in every state (listening ones included), sorted by local
// address, local port, remote address and remote port (Windows: GetExtendedTcpTable, AF_INET,
// TCP_TABLE_OWNER_PID_ALL). POSIX: /proc/PID/net/tcp and tcp6 (IPv4-mapped IPv6 addresses read
// as IPv4, other IPv6 sockets left out), matched to the process by the socket inodes of
// /proc/PID/fd. Empty optional when the tables cannot be read.
std::optional<std::vector<TcpRow>> tcpSocketsOfProcess(std::uint32_t pid);

// The IPv4 addresses of the machine's network adapters, adapters in the system's order and
// each adapter's addresses in order; loopback adapters are left out (Windows: GetAdaptersInfo,
// without the "0.0.0.0" it lists for an adapter that has no IPv4 address).
// POSIX: getifaddrs. Empty optional when the adapter list cannot be read.
std::optional<std::vector<std::string>> adapterIpv4Addresses();

} // namespace platform::net
