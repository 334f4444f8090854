/*
 * Compares the system's network tables with a connection that the test makes itself. The TCP table
 * of this process must show the listener and both ends of a loopback connection, with dotted
 * addresses and in numeric address order. Adapter addresses exclude loopback and the unspecified
 * address. The summed interface octet counters must grow by at least the bytes exchanged over
 * loopback. Addresses are parsed into 32-bit numbers so that rows sort by value and not by text.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "platform/interfacecounters.h"
#include "platform/network.h"
#include "platform/processes.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

namespace net = platform::net;

namespace {

// The address as a number; empty unless it is four dotted decimal parts.
std::optional<std::uint32_t> parseIpv4(const std::string &text)
{
    std::istringstream in(text);
    std::uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        int number = -1;
        // The dot starts as '.', so the first part passes the separator test without reading one.
        char dot = '.';
        if ((part > 0 && !(in >> dot)) || dot != '.' || !(in >> number) || number < 0 ||
            number > 255)
            return std::nullopt;
        value = value << 8 | std::uint32_t(number);
    }
    if (in.peek() != EOF)
        return std::nullopt;
    return value;
}

bool isDottedIpv4(const std::string &text)
{
    return parseIpv4(text).has_value();
}

auto sortKey(const net::TcpRow &row)
{
    return std::make_tuple(parseIpv4(row.localAddress), row.localPort, parseIpv4(row.remoteAddress),
                           row.remotePort);
}

// Sums the counters over every interface. A failed query counts as no interfaces and gives {0, 0}.
std::pair<std::uint32_t, std::uint32_t> octetSums()
{
    std::uint32_t in = 0;
    std::uint32_t out = 0;
    for (const net::InterfaceOctets &row :
         net::interfaceOctets().value_or(std::vector<net::InterfaceOctets>{})) {
        in += row.inOctets; // wraps as the system's counters do
        out += row.outOctets;
    }
    return {in, out};
}

// Matches only rows whose local address is loopback, which is where the test's own sockets live.
bool hasRow(const std::vector<net::TcpRow> &rows, std::uint16_t localPort,
            const std::string &remoteAddress, std::uint16_t remotePort)
{
    return std::any_of(rows.begin(), rows.end(), [&](const net::TcpRow &row) {
        return row.localAddress == "127.0.0.1" && row.localPort == localPort &&
               row.remoteAddress == remoteAddress && row.remotePort == remotePort;
    });
}

} // namespace

TEST_CASE(tcpSocketsOfThisProcessInAddressOrder)
{
    // Holds a listener and a connected client for the whole case, so all three rows exist while
    // the table is read.
    const testsupport::LoopbackConnection connection;
    REQUIRE(connection.isValid());
    const std::uint32_t pid = platform::process::currentProcessId();
    const auto rows = net::tcpSocketsOfProcess(pid);
    REQUIRE(rows);
    if (testsupport::runsUnderWine()) {
        // Wine's table names no owning process (every row has pid 0), so nothing is this one's.
        CHECK(rows->empty());
        return;
    }
    const std::uint16_t listen = connection.listenPort();
    const std::uint16_t client = connection.clientPort();
    CHECK(hasRow(*rows, listen, "0.0.0.0", 0));
    CHECK(hasRow(*rows, listen, "127.0.0.1", client));
    CHECK(hasRow(*rows, client, "127.0.0.1", listen));
    CHECK(std::all_of(rows->begin(), rows->end(), [&](const auto &row) {
        return row.ownerPid == pid && isDottedIpv4(row.localAddress) &&
               isDottedIpv4(row.remoteAddress);
    }));
    CHECK(std::is_sorted(rows->begin(), rows->end(),
                         [](const auto &a, const auto &b) { return sortKey(a) < sortKey(b); }));
}

TEST_CASE(adapterAddressesAreRealIpv4AddressesWithoutLoopback)
{
    const auto addresses = net::adapterIpv4Addresses();
    REQUIRE(addresses);
    for (const std::string &address : *addresses) {
        ROW(address);
        CHECK(isDottedIpv4(address));
        // A search from position 0 only matches at the start, so this rejects any address
        // beginning "127.".
        CHECK(address.rfind("127.", 0) != 0);
        CHECK(address != "0.0.0.0");
    }
}

TEST_CASE(interfaceCountersMoveWithLoopbackTraffic)
{
    testsupport::LoopbackConnection connection;
    REQUIRE(connection.isValid());
    const auto rows = net::interfaceOctets();
    REQUIRE(rows && !rows->empty());
    const auto before = octetSums();
    // 262144 bytes, which must show up in both directions.
    const std::uint32_t bytes = 256 * 1024;
    REQUIRE(connection.exchange(bytes));
    const auto after = octetSums();
    // Other traffic may add to the counters, never take from them; the difference survives a
    // wrap of the 32-bit sums.
    CHECK(std::uint32_t(after.first - before.first) >= bytes);
    // As with the inbound sum: a before of 0xFFFFFF00 and an after of 0x00040000 give 0x40100,
    // which is 262400 bytes and past the 262144 exchanged.
    CHECK(std::uint32_t(after.second - before.second) >= bytes);
}
