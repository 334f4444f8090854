#include "host/kipv4datagram.h"

#include <utility>

namespace {

constexpr int kMinimumIpv4Header = 20;
constexpr int kMinimumTcpHeader = 20;
constexpr uchar kProtocolTcp = 6;

int bigEndian16(const uchar *at)
{
    return (at[0] << 8) | at[1];
}

// The IPv4 header length in bytes and the datagram's total length, or nothing when the header
// is not one of a whole, unfragmented-or-first IPv4 TCP datagram inside the bytes received.
std::optional<std::pair<int, int>> tcpDatagramLengths(const uchar *data, int received)
{
    if (!data || received < kMinimumIpv4Header || (data[0] & 0xF0) != 0x40)
        return std::nullopt;
    const int headerLength = (data[0] & 0x0F) * 4;
    const int totalLength = bigEndian16(data + 2);
    // Only the first fragment carries the TCP header; the more-fragments flag alone is fine.
    const int fragmentOffset = bigEndian16(data + 6) & 0x1FFF;
    if (headerLength < kMinimumIpv4Header || totalLength < headerLength || totalLength > received ||
        data[9] != kProtocolTcp || fragmentOffset != 0)
        return std::nullopt;
    return std::make_pair(headerLength, totalLength);
}

} // namespace

std::optional<TcpSegmentFacts> parseTcpSegment(const uchar *data, int received)
{
    const auto lengths = tcpDatagramLengths(data, received);
    if (!lengths)
        return std::nullopt;
    const auto [ipHeaderLength, totalLength] = *lengths;
    if (ipHeaderLength + kMinimumTcpHeader > totalLength)
        return std::nullopt;
    const uchar *tcp = data + ipHeaderLength;
    const int tcpHeaderLength = (tcp[12] >> 4) * 4;
    if (tcpHeaderLength < kMinimumTcpHeader || ipHeaderLength + tcpHeaderLength > totalLength)
        return std::nullopt;
    TcpSegmentFacts facts;
    facts.sourcePort = static_cast<quint16>(bigEndian16(tcp));
    facts.payloadLength = totalLength - ipHeaderLength - tcpHeaderLength;
    return facts;
}
