#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QMutex>
#include <QThread>

#include <atomic>

class QUdpSocket;

namespace lab {

// How an SntpResponder answers each request.
enum class SntpAnswer
{
    Time,              // a well-formed server reply (version 4, stratum 2) with the chosen time
    TimeWithTrailer,   // the same plus MAC bytes whose last 8 read as a time a day later
    Silent,            // no reply at all
    Short,             // the first 47 bytes of a good reply
    ClientMode,        // mode 3 instead of 4
    BroadcastMode,     // mode 5
    Version2,          // version 2
    Version5,          // version 5
    Stratum0,          // a kiss-o'-death packet
    Stratum16,         // an unsynchronised server
    Leap3,             // leap indicator 3: clock not synchronised
    ZeroTransmit,      // transmit timestamp zero
    OriginateMismatch, // originate timestamp not the request's transmit timestamp
};

// An SNTP server on a loopback UDP port. It runs on a thread of its own, so the code under
// test may block the test's thread while it waits for the answer.
class SntpResponder
{
public:
    // An invalid `time` answers the real current time at the moment of each reply.
    explicit SntpResponder(SntpAnswer answer = SntpAnswer::Time, const QDateTime &time = {});
    ~SntpResponder();
    SntpResponder(const SntpResponder &) = delete;
    SntpResponder &operator=(const SntpResponder &) = delete;

    // Starts serving on `address`:`port` (0: any free port). False when it cannot bind.
    bool start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
               quint16 port = 0);
    quint16 port() const;

    // Changes how later requests are answered; safe while serving.
    void setAnswer(SntpAnswer answer);
    // Changes the time later replies carry (invalid: the real current time); safe while serving.
    void setTime(const QDateTime &time);

    int requestCount() const;
    QByteArray lastRequest() const;

    // The 64-bit NTP timestamp of `time` (seconds since 1900 modulo 2^32, then the fraction).
    static QByteArray ntpTimestamp(const QDateTime &time);

private:
    void answerPending();
    QByteArray reply(const QByteArray &request) const;

    QThread m_thread;
    QUdpSocket *m_socket = nullptr; // lives on m_thread
    std::atomic<SntpAnswer> m_answer;
    std::atomic<int> m_requests{0};
    std::atomic<quint16> m_port{0};
    mutable QMutex m_mutex;
    QByteArray m_lastRequest; // guarded by m_mutex
    QDateTime m_time;         // guarded by m_mutex
};

} // namespace lab
