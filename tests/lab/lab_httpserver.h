#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

namespace lab {

// One request as the server read it: head and, by its Content-Length, body.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent
    QByteArray body;

    // The first header of that name, compared without regard to case; empty when missing.
    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse
{
    int status = 200; // 0: no answer at all, the connection stays open
    QByteArray contentType = QByteArrayLiteral("text/plain");
    QByteArray body;
};

// An HTTP server on loopback that runs on a thread of its own, so that a test may block its
// own thread in a request (a local event loop or a blocking socket wait) and still be
// answered. Every request gets the same answer, or what a handler makes of it; answers close
// the connection. With useTls() it speaks HTTPS.
class HttpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // The answer, changeable at any time; the default is status 200 with the body "ok".
    void answerBody(const QByteArray &body);
    void answerEmptyBody();
    // An error status (such as 500) with a short body.
    void answerStatus(int status);
    // Reads the request and never answers; the connection stays open until the client closes
    // it or the server stops.
    void answerNothing();

    // Every request is answered by the handler, on the server's thread.
    void answerWith(Handler handler);

    // Connections from any other address are reset at once, before a byte is read: with a
    // proxy whose connections leave from `peer`, the server is reachable only through it.
    // Before start().
    void acceptOnlyFrom(const QHostAddress &peer);

    // Before start(): speak TLS with this certificate chain (server first) and key.
    void useTls(const QList<QSslCertificate> &chain, const QSslKey &key);

    // Listens on a free port of `address`; false when it cannot.
    bool start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    void stop();

    quint16 port() const;
    // "http://127.0.0.1:<port>" + path, "https://" with TLS, "[::1]" for IPv6.
    QString url(const QString &path = QString()) const;

    // Connections accepted and complete requests read so far.
    int connectionCount() const;
    int requestCount() const;
    // The request targets read so far ("/api/ping?t=u"), oldest first.
    QStringList requestTargets() const;

    // The connections accepted before this call, once the server has accepted all that the
    // system had already queued: it connects once itself and waits until it sees that
    // connection. So "no connection was made" can be told from "not accepted yet". -1 when its
    // own connection did not get through.
    int settledConnectionCount(int timeoutMs = 5000) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    QThread m_thread;
    QObject *m_core = nullptr;
    QHostAddress m_address;
};

} // namespace lab
