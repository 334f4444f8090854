#pragma once

#include <QtGlobal>

#include <optional>

// What the traffic probe needs from one captured IPv4 datagram that carries TCP.
struct TcpSegmentFacts
{
    quint16 sourcePort = 0;
    int payloadLength = 0; // TCP payload bytes: total length - IPv4 header - TCP header
};

// Reads an IPv4 datagram of `received` bytes (from its IPv4 header on). Empty unless every
// field read lies inside the bytes received and the datagram is sound: version 4, header length
// at least 20 bytes, total length at least the header and at most `received`, protocol TCP,
// the first (or only) fragment, TCP data offset at least 20 bytes and within the total length.
std::optional<TcpSegmentFacts> parseTcpSegment(const uchar *data, int received);
