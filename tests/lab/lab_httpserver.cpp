/*
 * Runs a minimal HTTP/1.1 server on a thread of its own for tests. HttpServer and the HttpCore
 * listener share one State through a shared_ptr; each field is read or written under its mutex,
 * and the core copies what it needs out of the lock before touching sockets. The core accepts,
 * resets unwanted peers or starts TLS, buffers bytes until completeRequest() finds a whole
 * request, records its target, then writes one answer and closes. settledConnectionCount() waits
 * on the accepted condition, woken at each accept, until its own probe connection appears in the
 * list.
 */
#include "tests/lab/lab_httpserver.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWaitCondition>

#include <optional>

#include <sys/socket.h>

namespace lab {

// The core holds its own shared_ptr, so State lives as long as either side uses it.
struct HttpServer::State
{
    // The setters switch it, and only the last one called counts.
    enum class Answer
    {
        Body,
        Status,
        Nothing,
        Handler,
    };

    // An accepted connection, by the client's port; the server's own probes are marked.
    struct Connection
    {
        quint16 peerPort = 0;
        // Set by settledConnectionCount() when it finds its own connection, so connectionCount()
        // leaves probes out.
        bool probe = false;
    };

    mutable QMutex mutex;
    // Woken, under mutex, at each accept.
    QWaitCondition accepted;
    Answer answer = Answer::Body;
    QByteArray body = QByteArrayLiteral("ok");
    int status = 200;
    HttpServer::Handler handler;
    QHostAddress onlyPeer;
    QList<QSslCertificate> chain;
    QSslKey key;
    QList<Connection> connections;
    QStringList targets;
    // Zero until listen succeeds, and after a failed start.
    quint16 port = 0;

    // What answers one request, unless the answer is Nothing or a handler's.
    HttpResponse fixedResponse() const
    {
        // Body mode always sends 200; Status mode always sends the body "error" with the set
        // status.
        if (answer == Answer::Body)
            return HttpResponse{200, QByteArrayLiteral("text/plain"), body};
        return HttpResponse{status, QByteArrayLiteral("text/plain"), QByteArrayLiteral("error")};
    }
};

namespace {

// The reason phrase is "OK" for 200 and "Error" for anything else, so 404 gives "HTTP/1.1 404
// Error".
QByteArray responseBytes(const HttpResponse &response)
{
    const QByteArray reason =
        response.status == 200 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Error");
    return "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason +
           "\r\nContent-Type: " + response.contentType +
           "\r\nContent-Length: " + QByteArray::number(response.body.size()) +
           "\r\nConnection: close\r\n\r\n" + response.body;
}

// The request in `data` once it is complete: its head and as many body bytes as its
// Content-Length says.
std::optional<HttpRequest> completeRequest(const QByteArray &data)
{
    // Until the blank line ending the head arrives, the caller keeps buffering.
    const int headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Splitting on '\n' leaves a '\r' at each line's end, which trimmed() removes.
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    HttpRequest request;
    // "GET /x HTTP/1.1" gives method "GET" and target "/x"; value() gives empty for missing parts.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // colon > 0 skips lines with no name before the colon.
        if (colon > 0)
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing or non-numeric Content-Length reads as 0. With the head ending at index 100 and
    // Content-Length 5, the request is complete once data holds 109 bytes.
    const int length = request.header("Content-Length").toInt();
    if (data.size() - headEnd - 4 < length)
        return std::nullopt;
    // Bytes beyond the declared length are dropped.
    request.body = data.mid(headEnd + 4, length);
    return request;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

namespace {

// Lives on the server's thread: accepts, reads request heads and answers them.
class HttpCore : public QTcpServer
{
public:
    explicit HttpCore(std::shared_ptr<HttpServer::State> state)
        : m_state(std::move(state))
    {}

protected:
    // The connection is recorded and waiters woken before the peer check, so refused peers still
    // count in connectionCount() and settledConnectionCount().
    void incomingConnection(qintptr descriptor) override
    {
        // Parented to the core, so connections still open are deleted with it when the thread
        // ends.
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QList<QSslCertificate> chain;
        QSslKey key;
        QHostAddress onlyPeer;
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->connections.append({socket->peerPort(), false});
            chain = m_state->chain;
            key = m_state->key;
            onlyPeer = m_state->onlyPeer;
            m_state->accepted.wakeAll();
        }
        // A null onlyPeer, the default, lets every address through.
        if (!onlyPeer.isNull() && socket->peerAddress() != onlyPeer) {
            // A reset, as a host that refuses the connection gives.
            const linger reset{1, 0};
            ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
                         sizeof reset);
            socket->abort();
            socket->deleteLater();
            return;
        }
        // The socket is the context object, so the lambda stops firing once the socket is deleted.
        connect(socket, &QIODevice::readyRead, socket, [this, socket] { readRequest(socket); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // Encryption starts after the handlers are connected; with TLS, readyRead then carries
        // decrypted bytes.
        if (!chain.isEmpty()) {
            socket->setLocalCertificateChain(chain);
            socket->setPrivateKey(key);
            socket->startServerEncryption();
        }
    }

private:
    // Partial data is kept in a dynamic property of the socket between readyRead calls. Once
    // "answered" is set, later bytes are read and dropped, so one connection carries at most one
    // request.
    void readRequest(QSslSocket *socket)
    {
        const QByteArray data = socket->property("data").toByteArray() + socket->readAll();
        if (socket->property("answered").toBool())
            return;
        const std::optional<HttpRequest> request = completeRequest(data);
        if (!request) {
            socket->setProperty("data", data);
            return;
        }
        // Set before the answer is chosen, so Nothing and status 0 also end reading on this
        // connection.
        socket->setProperty("answered", true);
        HttpServer::State::Answer answer;
        HttpResponse response;
        HttpServer::Handler handler;
        {
            QMutexLocker lock(&m_state->mutex);
            // Counted even when no answer follows.
            m_state->targets.append(QString::fromLatin1(request->target));
            answer = m_state->answer;
            response = m_state->fixedResponse();
            // Copied under the lock and called outside it, so a slow handler does not hold the
            // mutex against the test thread.
            handler = m_state->handler;
        }
        if (answer == HttpServer::State::Answer::Nothing)
            return;
        if (answer == HttpServer::State::Answer::Handler)
            response = handler(*request);
        // A handler's status 0 leaves the connection open without a reply, as answerNothing()
        // does.
        if (response.status == 0)
            return;
        socket->write(responseBytes(response));
        // Pending bytes are written before the connection closes.
        socket->disconnectFromHost();
    }

    std::shared_ptr<HttpServer::State> m_state;
};

} // namespace

HttpServer::HttpServer()
    : m_state(std::make_shared<State>())
{}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::answerBody(const QByteArray &body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answer = State::Answer::Body;
    m_state->body = body;
}

void HttpServer::answerEmptyBody()
{
    answerBody(QByteArray());
}

void HttpServer::answerStatus(int status)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answer = State::Answer::Status;
    m_state->status = status;
}

void HttpServer::answerNothing()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answer = State::Answer::Nothing;
}

void HttpServer::answerWith(Handler handler)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answer = State::Answer::Handler;
    m_state->handler = std::move(handler);
}

void HttpServer::acceptOnlyFrom(const QHostAddress &peer)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->onlyPeer = peer;
}

void HttpServer::useTls(const QList<QSslCertificate> &chain, const QSslKey &key)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->chain = chain;
    m_state->key = key;
}

// A running core is stopped first. The core moves to m_thread before the thread starts. Port 0
// lets the system pick a free port, and BlockingQueuedConnection makes this call wait until listen
// ran on the server thread, so the lambda's references to locals stay valid.
bool HttpServer::start(const QHostAddress &address)
{
    stop();
    m_address = address;
    auto *core = new HttpCore(m_state);
    core->moveToThread(&m_thread);
    // The thread deletes the server, and with it every open connection, as it ends.
    QObject::connect(&m_thread, &QThread::finished, core, &QObject::deleteLater);
    m_thread.start();
    m_core = core;

    bool listening = false;
    QMetaObject::invokeMethod(
        core,
        [&] {
            listening = core->listen(address, 0);
            QMutexLocker lock(&m_state->mutex);
            m_state->port = listening ? core->serverPort() : 0;
        },
        Qt::BlockingQueuedConnection);
    // Stopping the thread again deletes the core that could not listen.
    if (!listening)
        stop();
    return listening;
}

// quit() and wait(): finished fires and the deferred delete of the core runs as the thread ends.
// State is kept, so counts and targets carry over to a later start().
void HttpServer::stop()
{
    if (!m_core)
        return;
    m_thread.quit();
    m_thread.wait();
    m_core = nullptr;
}

quint16 HttpServer::port() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->port;
}

QString HttpServer::url(const QString &path) const
{
    bool tls = false;
    {
        QMutexLocker lock(&m_state->mutex);
        tls = !m_state->chain.isEmpty();
    }
    const QString host = m_address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + m_address.toString() + QLatin1Char(']')
                             : m_address.toString();
    return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
           QLatin1Char(':') + QString::number(port()) + path;
}

int HttpServer::connectionCount() const
{
    QMutexLocker lock(&m_state->mutex);
    int count = 0;
    for (const State::Connection &connection : m_state->connections)
        count += connection.probe ? 0 : 1;
    return count;
}

int HttpServer::requestCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->targets.size();
}

QStringList HttpServer::requestTargets() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->targets;
}

// Every connection accepted before the probe appears earlier in the list; before counts the
// non-probe ones ahead of it, so [A, B, old probe, new probe] gives 2. The probe is then marked so
// it never counts later. wait() releases the mutex while sleeping and returns false at the
// deadline.
int HttpServer::settledConnectionCount(int timeoutMs) const
{
    QTcpSocket probe;
    probe.connectToHost(m_address, port());
    if (!probe.waitForConnected(timeoutMs))
        return -1;
    const quint16 probePort = probe.localPort();

    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_state->mutex);
    for (;;) {
        int before = 0;
        for (State::Connection &connection : m_state->connections) {
            // !connection.probe skips an older probe that had the same local port.
            if (connection.peerPort == probePort && !connection.probe) {
                connection.probe = true;
                return before;
            }
            before += connection.probe ? 0 : 1;
        }
        if (!m_state->accepted.wait(&m_state->mutex, deadline))
            return -1;
    }
}

} // namespace lab
