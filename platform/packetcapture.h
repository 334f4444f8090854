#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::capture {

// A socket that sees the IPv4 datagrams crossing the machine's interfaces, in both directions
// (Windows: a raw AF_INET socket bound to an adapter address in SIO_RCVALL mode). Needs
// administrator rights (POSIX: CAP_NET_RAW); without them the socket is not valid.
//
// POSIX: an AF_PACKET / SOCK_DGRAM / ETH_P_ALL socket, so data starts at the network header. On
// loopback each datagram passes twice; the outgoing copy is dropped there.
class CaptureSocket
{
public:
    CaptureSocket();
    ~CaptureSocket();
    CaptureSocket(const CaptureSocket &) = delete;
    CaptureSocket &operator=(const CaptureSocket &) = delete;

    // True when the socket was created.
    bool valid() const;

    // Bounds every receive() to `ms` milliseconds; true when set.
    bool setReceiveTimeout(int ms);

    // Binds the socket to the adapter that holds `ipv4Address` (port 0). False when the address
    // is not one of this machine's or the bind is refused. POSIX: the socket listens on every
    // interface, since traffic between local addresses crosses loopback, not the adapter.
    bool bindToAddress(const std::string &ipv4Address);

    // Switches on "receive all" for the bound adapter; false when refused.
    bool enableReceiveAll();

    // Waits (at most the receive time-out) for the next datagram and copies at most `capacity`
    // bytes of it, from its network header on, into `buffer`. Returns the bytes copied; 0 or
    // less when nothing arrived in time or on error.
    long receive(std::uint8_t *buffer, std::size_t capacity);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::capture
