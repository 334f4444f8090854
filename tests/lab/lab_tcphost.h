#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>
#include <QtTest/qtestcase.h>

namespace lab {

// How a lab host meets a TCP connection attempt.
struct TcpHostSetup
{
    enum Kind
    {
        Accept, // completes the handshake, from attempt `acceptOnAttempt` on
        Refuse, // a closed port: the attempt meets a reset at once
        Silent, // the handshake never starts: the attempt runs into the client's time-out
    };

    QString address; // a loopback address such as "127.0.0.7" or "::1"
    Kind kind = Accept;
    int acceptOnAttempt = 1;

    static TcpHostSetup accepting(const QString &address, int onAttempt = 1);
    static TcpHostSetup refusing(const QString &address);
    static TcpHostSetup silent(const QString &address);
};

// One host on a loopback address. Works on bare sockets, not Qt's, because it relies on kernel
// behaviour Qt hides: a listener whose accept queue is full drops incoming SYNs and counts each
// drop on the listening socket (SO_MEMINFO), which is what makes a silent host countable.
class TcpHost
{
public:
    explicit TcpHost(const TcpHostSetup &setup);
    ~TcpHost();
    TcpHost(const TcpHost &) = delete;
    TcpHost &operator=(const TcpHost &) = delete;

    // Binds the address on `port` (0: any free port) and starts answering as its setup says.
    // False when the port is taken there or the host could not be set up.
    bool start(quint16 port);

    quint16 port() const;
    const QString &address() const;
    QString url() const; // "http://" + address, without port, as the diagnoses list hosts

    // Connection attempts that reached this host so far: SYNs it dropped plus connections it
    // completed. Handshakes still in flight are waited for, so a probe that has returned is
    // fully counted. -1 for a refusing host: a closed port has no socket that could count.
    int attempts();

private:
    bool listen(int backlog);
    bool fillAcceptQueue();
    void releaseAfterDrops(int drops);
    int drops() const;
    void drainAccepted();
    void waitForHandshakes() const;

    TcpHostSetup m_setup;
    quint16 m_port = 0;
    int m_fd = -1;
    std::vector<int> m_fillers;
    std::mutex m_mutex;
    int m_dropsBefore = 0; // SO_MEMINFO never resets
    int m_accepted = 0;
    bool m_open = false; // accepting: the accept queue has room for the probe's connections
    std::atomic<bool> m_stop{false};
    std::thread m_releaser;
};

// Hosts on different loopback addresses that share one port, as a probe with one fixed port
// sees them.
class TcpHostSet
{
public:
    // Starts every host on one port, trying further ports when one is taken on some address.
    bool start(const std::vector<TcpHostSetup> &setups);

    quint16 port() const;
    TcpHost &host(int index);
    QStringList urls() const;
    // The attempts of every host, in order.
    std::vector<int> attempts();

private:
    std::vector<std::unique_ptr<TcpHost>> m_hosts;
};

} // namespace lab

// Attempt counts in failure messages of QCOMPARE.
namespace QTest {
template <>
inline char *toString(const std::vector<int> &counts)
{
    QStringList texts;
    for (int count : counts)
        texts << QString::number(count);
    return qstrdup(
        qPrintable(QLatin1Char('{') + texts.join(QLatin1String(", ")) + QLatin1Char('}')));
}
} // namespace QTest
