#include "platform/packetcapture.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform::capture {

struct CaptureSocket::Impl
{
    int fd = -1;
};

namespace {

bool isLocalAddress(const in_addr &wanted)
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs *entry = list; entry && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) {
            const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
            found = address->sin_addr.s_addr == wanted.s_addr;
        }
    }
    freeifaddrs(list);
    return found;
}

} // namespace

CaptureSocket::CaptureSocket()
    : m_impl(std::make_unique<Impl>())
{
    m_impl->fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
}

CaptureSocket::~CaptureSocket()
{
    if (m_impl->fd >= 0)
        close(m_impl->fd);
}

bool CaptureSocket::valid() const
{
    return m_impl->fd >= 0;
}

bool CaptureSocket::setReceiveTimeout(int ms)
{
    // A zero time-out would mean "wait for ever" to the kernel.
    if (!valid() || ms <= 0)
        return false;
    timeval timeout{};
    timeout.tv_sec = ms / 1000;
    timeout.tv_usec = (ms % 1000) * 1000;
    return setsockopt(m_impl->fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) == 0;
}

bool CaptureSocket::bindToAddress(const std::string &ipv4Address)
{
    in_addr wanted{};
    if (!valid() || inet_pton(AF_INET, ipv4Address.c_str(), &wanted) != 1 ||
        !isLocalAddress(wanted))
        return false;
    // Interface index 0 takes every interface: a process talking to another local address
    // sends over loopback, not over the adapter that holds the address.
    sockaddr_ll link{};
    link.sll_family = AF_PACKET;
    link.sll_protocol = htons(ETH_P_ALL);
    link.sll_ifindex = 0;
    return bind(m_impl->fd, reinterpret_cast<const sockaddr *>(&link), sizeof(link)) == 0;
}

bool CaptureSocket::enableReceiveAll()
{
    // A packet socket sees every datagram of its interfaces already.
    return valid();
}

long CaptureSocket::receive(std::uint8_t *buffer, std::size_t capacity)
{
    if (!valid() || !buffer || capacity == 0)
        return -1;
    sockaddr_ll from{};
    socklen_t fromLength = sizeof(from);
    const ssize_t received =
        recvfrom(m_impl->fd, buffer, capacity, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
    // Loopback hands each datagram over twice, once leaving and once arriving; count it once.
    // The dropped copy reports nothing rather than waiting again, so the time-out still bounds
    // the call however busy loopback is.
    if (received > 0 && from.sll_pkttype == PACKET_OUTGOING && from.sll_hatype == ARPHRD_LOOPBACK)
        return 0;
    return received;
}

} // namespace platform::capture
