#include "platform/network.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unordered_set>

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace platform::net {

namespace {

// A table row before its addresses become text, so that rows sort by address value.
struct RawRow
{
    in_addr localAddress{};
    std::uint16_t localPort = 0;
    in_addr remoteAddress{};
    std::uint16_t remotePort = 0;
};

std::unordered_set<unsigned long> socketInodes(std::uint32_t pid)
{
    std::unordered_set<unsigned long> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return inodes;
    while (const dirent *entry = readdir(dir)) {
        const std::string link = folder + "/" + entry->d_name;
        char target[64] = {};
        const ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
        unsigned long inode = 0;
        if (length > 0 && std::sscanf(target, "socket:[%lu]", &inode) == 1)
            inodes.insert(inode);
    }
    closedir(dir);
    return inodes;
}

// Hex digits only, at most 8 of them; false for anything else.
bool parseHex(const std::string &digits, std::uint32_t &value)
{
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    value = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
}

// The kernel prints each 32-bit word of an address as the host reads it from memory, so storing
// the parsed word back into memory restores the network byte order on any host.
bool parseAddressWords(const std::string &hex, unsigned char *bytes, std::size_t size)
{
    if (hex.size() != size * 2)
        return false;
    for (std::size_t word = 0; word < size / 4; ++word) {
        std::uint32_t value = 0;
        if (!parseHex(hex.substr(word * 8, 8), value))
            return false;
        std::memcpy(bytes + word * 4, &value, 4);
    }
    return true;
}

// "ADDRESS:PORT" of /proc/net/tcp (8 hex digits) or tcp6 (32 hex digits); IPv6 addresses count
// only when they are IPv4-mapped.
bool parseEndpoint(const std::string &text, in_addr &address, std::uint16_t &port)
{
    const auto colon = text.find(':');
    std::uint32_t portValue = 0;
    if (colon == std::string::npos || text.size() - colon - 1 != 4 ||
        !parseHex(text.substr(colon + 1), portValue))
        return false;
    port = static_cast<std::uint16_t>(portValue);
    const std::string hex = text.substr(0, colon);
    if (hex.size() == 8)
        return parseAddressWords(hex, reinterpret_cast<unsigned char *>(&address), 4);
    in6_addr address6{};
    if (!parseAddressWords(hex, address6.s6_addr, 16) || !IN6_IS_ADDR_V4MAPPED(&address6))
        return false;
    std::memcpy(&address, address6.s6_addr + 12, 4);
    return true;
}

// Appends the rows of one table whose socket is one of `inodes`; false when it cannot be read.
bool readTable(const std::string &path, const std::unordered_set<unsigned long> &inodes,
               std::vector<RawRow> &rows)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    std::getline(file, line); // column titles
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        RawRow row;
        if (!fields || inodes.count(inode) == 0 ||
            !parseEndpoint(local, row.localAddress, row.localPort) ||
            !parseEndpoint(remote, row.remoteAddress, row.remotePort))
            continue;
        rows.push_back(row);
    }
    return true;
}

std::string dotted(in_addr address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

auto sortKey(const RawRow &row)
{
    return std::make_tuple(ntohl(row.localAddress.s_addr), row.localPort,
                           ntohl(row.remoteAddress.s_addr), row.remotePort);
}

} // namespace

std::optional<std::vector<TcpRow>> tcpSocketsOfProcess(std::uint32_t pid)
{
    const auto inodes = socketInodes(pid);
    // The process's own tables show its network namespace; a process that is gone has none,
    // so the caller's tables answer (it owns nothing there).
    std::string tables = "/proc/" + std::to_string(pid) + "/net/";
    if (access((tables + "tcp").c_str(), R_OK) != 0)
        tables = "/proc/self/net/";
    std::vector<RawRow> rows;
    if (!readTable(tables + "tcp", inodes, rows))
        return std::nullopt;
    readTable(tables + "tcp6", inodes, rows); // absent when IPv6 is switched off
    std::sort(rows.begin(), rows.end(),
              [](const RawRow &a, const RawRow &b) { return sortKey(a) < sortKey(b); });
    std::vector<TcpRow> result;
    for (const RawRow &row : rows) {
        result.push_back({dotted(row.localAddress), row.localPort, dotted(row.remoteAddress),
                          row.remotePort, pid});
    }
    return result;
}

std::optional<std::vector<std::string>> adapterIpv4Addresses()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    // getifaddrs lists one entry per address; keep the adapters in the order they first appear.
    std::vector<std::pair<std::string, std::vector<std::string>>> adapters;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const std::string name = entry->ifa_name ? entry->ifa_name : "";
        auto adapter = std::find_if(adapters.begin(), adapters.end(),
                                    [&](const auto &known) { return known.first == name; });
        if (adapter == adapters.end())
            adapter = adapters.insert(adapters.end(), {name, {}});
        adapter->second.push_back(
            dotted(reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr));
    }
    freeifaddrs(list);
    std::vector<std::string> addresses;
    for (const auto &adapter : adapters)
        addresses.insert(addresses.end(), adapter.second.begin(), adapter.second.end());
    return addresses;
}

} // namespace platform::net
