#include "platform/interfacecounters.h"

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <sys/socket.h>

namespace platform::net {

std::optional<std::vector<InterfaceOctets>> interfaceOctets()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    // getifaddrs lists each interface once as an AF_PACKET entry carrying its statistics; the
    // other entries are its addresses.
    std::vector<InterfaceOctets> rows;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_data)
            continue;
        const auto *stats = static_cast<const rtnl_link_stats *>(entry->ifa_data);
        rows.push_back({stats->rx_bytes, stats->tx_bytes});
    }
    freeifaddrs(list);
    return rows;
}

} // namespace platform::net
