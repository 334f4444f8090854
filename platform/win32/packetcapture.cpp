/*
 * Wraps a raw IPv4 socket that receives IP datagrams passing one local interface. The constructor
 * starts Winsock 2.2 and opens the socket. bindToAddress picks the interface and enableReceiveAll
 * switches on receipt of all traffic. After that, each receive call reads one datagram. Every
 * method checks valid() first, so a failed start leaves each call answering false or -1.
 */
#include "platform/packetcapture.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <mstcpip.h>

namespace platform::capture {

// started records whether WSAStartup succeeded, so the destructor pairs it with one WSACleanup
// even when the socket failed to open.
struct CaptureSocket::Impl
{
    bool started = false;
    SOCKET socket = INVALID_SOCKET;
};

CaptureSocket::CaptureSocket()
    : m_impl(std::make_unique<Impl>())
{
    WSADATA data = {};
    m_impl->started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (m_impl->started)
        m_impl->socket = ::socket(AF_INET, SOCK_RAW, IPPROTO_IP);
}

CaptureSocket::~CaptureSocket()
{
    if (m_impl->socket != INVALID_SOCKET)
        closesocket(m_impl->socket);
    if (m_impl->started)
        WSACleanup();
}

bool CaptureSocket::valid() const
{
    return m_impl->socket != INVALID_SOCKET;
}

bool CaptureSocket::setReceiveTimeout(int ms)
{
    // Zero would mean "wait for ever" to the system.
    if (!valid() || ms <= 0)
        return false;
    // Winsock takes SO_RCVTIMEO as a DWORD of milliseconds; a timed-out recv answers SOCKET_ERROR,
    // which receive passes on as -1.
    const DWORD timeout = static_cast<DWORD>(ms);
    return setsockopt(m_impl->socket, SOL_SOCKET, SO_RCVTIMEO,
                      reinterpret_cast<const char *>(&timeout), sizeof timeout) == 0;
}

bool CaptureSocket::bindToAddress(const std::string &ipv4Address)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    if (!valid() || inet_pton(AF_INET, ipv4Address.c_str(), &address.sin_addr) != 1)
        return false;
    // The system refuses (WSAEADDRNOTAVAIL) an address that is not one of this machine's.
    return bind(m_impl->socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

bool CaptureSocket::enableReceiveAll()
{
    if (!valid())
        return false;
    DWORD mode = RCVALL_IPLEVEL;
    DWORD returned = 0;
    return WSAIoctl(m_impl->socket, SIO_RCVALL, &mode, sizeof mode, nullptr, 0, &returned, nullptr,
                    nullptr) == 0;
}

long CaptureSocket::receive(std::uint8_t *buffer, std::size_t capacity)
{
    if (!valid() || !buffer || capacity == 0)
        return -1;
    // recv takes an int length, so a larger capacity is capped at the largest int.
    const int length = capacity > 0x7fffffff ? 0x7fffffff : static_cast<int>(capacity);
    // A datagram longer than the buffer fails with WSAEMSGSIZE, yet its first bytes are there.
    const int received = recv(m_impl->socket, reinterpret_cast<char *>(buffer), length, 0);
    // The capped length is returned so the caller can still use the truncated datagram's first
    // bytes.
    if (received == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE)
        return length;
    return received;
}

} // namespace platform::capture
