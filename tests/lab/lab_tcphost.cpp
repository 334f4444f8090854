#include "tests/lab/lab_tcphost.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lab {

namespace {

// A queue with room for one connection, held full by two: the kernel counts a listener as full
// only when it holds more than its backlog. A backlog of 1 rather than 0 keeps the SYN queue
// usable, so the host does not depend on SYN cookies once it lets connections in.
constexpr int kSilentBacklog = 1;
constexpr int kFillers = 2;
constexpr int kOpenBacklog = 64;
constexpr auto kPollStep = std::chrono::milliseconds(1);
constexpr auto kSetupLimit = std::chrono::seconds(5);

// An IPv4 or IPv6 loopback address with a port, as the socket calls take it.
struct SocketAddress
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;

    const sockaddr *data() const { return reinterpret_cast<const sockaddr *>(&storage); }
    sockaddr *data() { return reinterpret_cast<sockaddr *>(&storage); }
    quint16 port() const
    {
        return ntohs(family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 &>(storage).sin6_port
                                        : reinterpret_cast<const sockaddr_in &>(storage).sin_port);
    }
};

SocketAddress socketAddress(const QString &address, quint16 port)
{
    SocketAddress result;
    const QByteArray text = address.toLatin1();
    auto &v6 = reinterpret_cast<sockaddr_in6 &>(result.storage);
    if (inet_pton(AF_INET6, text.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        result.family = AF_INET6;
        result.length = sizeof(v6);
        return result;
    }
    auto &v4 = reinterpret_cast<sockaddr_in &>(result.storage);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    inet_pton(AF_INET, text.constData(), &v4.sin_addr);
    result.length = sizeof(v4);
    return result;
}

// Polls `done` until it holds or the set-up limit passes; the kernel gives no notice for the
// states waited for here (a queue length, a handshake finishing).
template <typename Predicate>
bool waitUntil(Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + kSetupLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

int queuedConnections(int listener)
{
    tcp_info info{};
    socklen_t length = sizeof(info);
    if (getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return -1;
    return static_cast<int>(info.tcpi_unacked); // a listener reports its accept queue here
}

// "0700007F:1F90" of /proc/net/tcp for 127.0.0.7:8080: the address words as the host stores
// them (four of them in /proc/net/tcp6).
std::string procEndpoint(const SocketAddress &socket)
{
    const auto *words =
        socket.family == AF_INET6
            ? reinterpret_cast<const sockaddr_in6 *>(socket.data())->sin6_addr.s6_addr32
            : &reinterpret_cast<const sockaddr_in *>(socket.data())->sin_addr.s_addr;
    const int count = socket.family == AF_INET6 ? 4 : 1;
    std::string endpoint;
    char text[16] = {};
    for (int i = 0; i < count; ++i) {
        std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(words[i]));
        endpoint += text;
    }
    std::snprintf(text, sizeof(text), ":%04X", static_cast<unsigned>(socket.port()));
    return endpoint + text;
}

// True while a handshake with the endpoint waits for its last ACK to be processed (state 03).
bool hasHandshakeInFlight(const std::string &endpoint, int family)
{
    std::ifstream table(family == AF_INET6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == endpoint && state == "03")
            return true;
    }
    return false;
}

} // namespace

TcpHostSetup TcpHostSetup::accepting(const QString &address, int onAttempt)
{
    return {address, Accept, onAttempt};
}

TcpHostSetup TcpHostSetup::refusing(const QString &address)
{
    return {address, Refuse, 1};
}

TcpHostSetup TcpHostSetup::silent(const QString &address)
{
    return {address, Silent, 1};
}

TcpHost::TcpHost(const TcpHostSetup &setup)
    : m_setup(setup)
{}

TcpHost::~TcpHost()
{
    m_stop = true;
    if (m_releaser.joinable())
        m_releaser.join();
    for (int filler : m_fillers)
        close(filler);
    if (m_fd >= 0)
        close(m_fd);
}

bool TcpHost::start(quint16 port)
{
    SocketAddress local = socketAddress(m_setup.address, port);
    m_fd = socket(local.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return false;
    // A closed port is a bound socket that never listens: it keeps the port from others, and
    // the kernel answers SYNs to it with a reset as to any closed port.
    const bool listening = m_setup.kind != TcpHostSetup::Refuse;
    const int on = 1;
    if (listening)
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    socklen_t length = local.length;
    if (bind(m_fd, local.data(), local.length) != 0 ||
        getsockname(m_fd, local.data(), &length) != 0)
        return false;
    m_port = local.port();
    if (!listening)
        return true;
    const bool opensLater = m_setup.kind == TcpHostSetup::Silent || m_setup.acceptOnAttempt > 1;
    if (!opensLater) {
        m_open = true;
        return listen(kOpenBacklog);
    }
    if (!listen(kSilentBacklog) || !fillAcceptQueue())
        return false;
    if (m_setup.kind == TcpHostSetup::Accept)
        m_releaser = std::thread(&TcpHost::releaseAfterDrops, this, m_setup.acceptOnAttempt - 1);
    return true;
}

bool TcpHost::listen(int backlog)
{
    return ::listen(m_fd, backlog) == 0;
}

bool TcpHost::fillAcceptQueue()
{
    const SocketAddress remote = socketAddress(m_setup.address, m_port);
    for (int i = 0; i < kFillers; ++i) {
        const int filler = socket(remote.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler < 0)
            return false;
        m_fillers.push_back(filler);
        // The client side is connected before the listener has queued the connection; the next
        // filler waits for that, so that it never meets a half-open one.
        if (connect(filler, remote.data(), remote.length) != 0 ||
            !waitUntil([this, i] { return queuedConnections(m_fd) > i; }))
            return false;
    }
    m_dropsBefore = drops();
    return m_dropsBefore >= 0;
}

// Waits until the kernel has dropped the SYNs of `drops` attempts, then makes room in the accept
// queue so that the next attempt gets through. A drop is counted on the listener while the SYN
// is processed, so once the count is reached that SYN can no longer slip in; the attempt it
// belonged to then runs into its client time-out.
void TcpHost::releaseAfterDrops(int dropsBeforeOpening)
{
    while (!m_stop && drops() - m_dropsBefore < dropsBeforeOpening)
        std::this_thread::sleep_for(kPollStep);
    if (m_stop)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < kFillers; ++i) {
        const int accepted = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0)
            close(accepted);
    }
    m_open = true;
}

int TcpHost::drops() const
{
    std::uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof(memory);
    if (getsockopt(m_fd, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0)
        return -1;
    return static_cast<int>(memory[SK_MEMINFO_DROPS]);
}

void TcpHost::drainAccepted()
{
    while (true) {
        const int accepted = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
            return;
        close(accepted);
        ++m_accepted;
    }
}

void TcpHost::waitForHandshakes() const
{
    const SocketAddress local = socketAddress(m_setup.address, m_port);
    const std::string endpoint = procEndpoint(local);
    waitUntil([&endpoint, &local] { return !hasHandshakeInFlight(endpoint, local.family); });
}

quint16 TcpHost::port() const
{
    return m_port;
}

const QString &TcpHost::address() const
{
    return m_setup.address;
}

QString TcpHost::url() const
{
    return QLatin1String("http://") + m_setup.address;
}

int TcpHost::attempts()
{
    if (m_setup.kind == TcpHostSetup::Refuse || m_fd < 0)
        return -1;
    waitForHandshakes();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Until the queue opens it holds only the fillers, which are no attempts.
    if (m_open)
        drainAccepted();
    return drops() - m_dropsBefore + m_accepted;
}

bool TcpHostSet::start(const std::vector<TcpHostSetup> &setups)
{
    constexpr int kPortTries = 20;
    for (int attempt = 0; attempt < kPortTries; ++attempt) {
        m_hosts.clear();
        quint16 port = 0;
        bool started = true;
        for (const TcpHostSetup &setup : setups) {
            m_hosts.push_back(std::make_unique<TcpHost>(setup));
            started = m_hosts.back()->start(port);
            if (!started)
                break;
            port = m_hosts.back()->port();
        }
        if (started)
            return true;
    }
    m_hosts.clear();
    return false;
}

quint16 TcpHostSet::port() const
{
    return m_hosts.empty() ? 0 : m_hosts.front()->port();
}

TcpHost &TcpHostSet::host(int index)
{
    return *m_hosts.at(static_cast<std::size_t>(index));
}

QStringList TcpHostSet::urls() const
{
    QStringList list;
    for (const auto &host : m_hosts)
        list << host->url();
    return list;
}

std::vector<int> TcpHostSet::attempts()
{
    std::vector<int> result;
    for (const auto &host : m_hosts)
        result.push_back(host->attempts());
    return result;
}

} // namespace lab
