#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::net {

// The octet counters of one network interface. Both are 32 bits wide and wrap, as the system
// keeps them in the interface table.
struct InterfaceOctets
{
    std::uint32_t inOctets = 0;
    std::uint32_t outOctets = 0;
};

// One row per interface, every interface included (loopback, down, of any type) (Windows:
// GetIfTable in sorted order, dwInOctets and dwOutOctets; the table is sized by a first call and
// re-sized a bounded number of times when an interface appears in between). POSIX: the AF_PACKET
// entries of getifaddrs, whose data are rtnl_link_stats with 32-bit rx_bytes and tx_bytes. Empty
// optional when the table cannot be read.
std::optional<std::vector<InterfaceOctets>> interfaceOctets();

} // namespace platform::net
