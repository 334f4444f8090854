#include "platform/interfacecounters.h"

#include <winsock2.h>

#include <windows.h>

#include <iphlpapi.h>

namespace platform::net {
namespace {

// An interface that appears between the size query and the read makes the buffer too small
// again; a few fresh sizes settle it, and a table that keeps growing is given up on.
constexpr int kReadAttempts = 4;

} // namespace

std::optional<std::vector<InterfaceOctets>> interfaceOctets()
{
    ULONG size = 0;
    if (GetIfTable(nullptr, &size, TRUE) != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        std::vector<unsigned char> buffer(size);
        auto *table = reinterpret_cast<MIB_IFTABLE *>(buffer.data());
        const DWORD result = GetIfTable(table, &size, TRUE);
        if (result == ERROR_INSUFFICIENT_BUFFER)
            continue;
        if (result != NO_ERROR)
            return std::nullopt;
        std::vector<InterfaceOctets> rows;
        rows.reserve(table->dwNumEntries);
        for (DWORD i = 0; i < table->dwNumEntries; ++i)
            rows.push_back({table->table[i].dwInOctets, table->table[i].dwOutOctets});
        return rows;
    }
    return std::nullopt;
}

} // namespace platform::net
