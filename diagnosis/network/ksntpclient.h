#pragma once

#include <QDateTime>
#include <QString>

// A minimal SNTP client: one request to one server, one reply, the server's transmit time.
// Blocks the calling thread; no event loop is needed.
class KSntpClient
{
public:
    static constexpr quint16 kDefaultPort = 123;
    static constexpr int kDefaultConnectTimeoutMs = 3000;
    static constexpr int kDefaultReceiveTimeoutMs = 5000;

    explicit KSntpClient(quint16 port = kDefaultPort,
                         int connectTimeoutMs = kDefaultConnectTimeoutMs,
                         int receiveTimeoutMs = kDefaultReceiveTimeoutMs);

    // Asks `server` (a host name or an address) for the time. True with `utc` set to the
    // server's transmit time (whole seconds, UTC) when a reply passed the checks in time; `utc`
    // is left alone otherwise. A reply that is short, not from a synchronised server, or not an
    // answer to this very request counts as no reply.
    bool query(const QString &server, QDateTime &utc) const;

    // The request packet, carrying `transmitSeconds` as its transmit time.
    static QByteArray request(quint32 transmitSeconds);
    // The server's transmit time (whole seconds, UTC) when `reply` is a usable answer to
    // `request`; an invalid time otherwise.
    static QDateTime answerTime(const QByteArray &reply, const QByteArray &request);

private:
    quint16 m_port;
    int m_connectTimeoutMs;
    int m_receiveTimeoutMs;
};
