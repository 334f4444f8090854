/*
 * Checks that the interface octet counters grow by at least the traffic this test sends over
 * loopback. exchangeDatagrams passes twenty 1000-byte UDP datagrams between two local sockets.
 * countsLoopbackTraffic sums the in and out octets over every interface before and after the
 * exchange.
 */
#include <cstdint>

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/interfacecounters.h"

namespace {

constexpr int kDatagrams = 20;
constexpr int kPayload = 1000;

struct Totals
{
    std::uint32_t in = 0;
    std::uint32_t out = 0;
};

// The sums wrap at 2^32 in their 32-bit fields, and the unsigned differences below rely on that.
Totals totals(const std::vector<platform::net::InterfaceOctets> &rows)
{
    Totals sum;
    for (const auto &row : rows) {
        sum.in += row.inOctets;
        sum.out += row.outOctets;
    }
    return sum;
}

// Sends datagrams to a receiver on loopback and takes each of them in, so that they have
// certainly crossed the interface. False when a socket call fails.
bool exchangeDatagrams()
{
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port is left at 0 so the system picks a free one; getsockname writes it into address,
    // which every send then uses.
    bool ok = receiver >= 0 && sender >= 0 &&
              bind(receiver, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 &&
              getsockname(receiver, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    char buffer[kPayload] = {};
    // Each datagram is received before the next is sent, so the receiver's queue holds at most one
    // at a time.
    for (int i = 0; ok && i < kDatagrams; ++i) {
        ok = sendto(sender, buffer, sizeof(buffer), 0, reinterpret_cast<const sockaddr *>(&address),
                    sizeof(address)) == kPayload &&
             recv(receiver, buffer, sizeof(buffer), 0) == kPayload;
    }
    close(sender);
    close(receiver);
    return ok;
}

} // namespace

class TestInterfaceCounters final : public QObject
{
    Q_OBJECT

private slots:
    void countsLoopbackTraffic();
};

void TestInterfaceCounters::countsLoopbackTraffic()
{
    const auto before = platform::net::interfaceOctets();
    QVERIFY(before.has_value());
    QVERIFY(!before->empty()); // loopback at least
    QVERIFY(exchangeDatagrams());
    const auto after = platform::net::interfaceOctets();
    QVERIFY(after.has_value());

    // Other traffic only adds; the differences are taken modulo 2^32 like the counters.
    const std::uint32_t minimum = kDatagrams * kPayload;
    // The minimum counts only payload bytes; headers make the real growth larger, so >= holds on
    // any counting that includes them.
    QVERIFY2(std::uint32_t(totals(*after).in - totals(*before).in) >= minimum, "received");
    QVERIFY2(std::uint32_t(totals(*after).out - totals(*before).out) >= minimum, "sent");
}

QTEST_APPLESS_MAIN(TestInterfaceCounters)
#include "test_interfacecounters.moc"
