#include "tests/lab/lab_httpserver.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWaitCondition>

namespace lab {

struct HttpServer::State
{
    enum class Answer
    {
        Body,
        Status,
        Nothing,
    };

    // An accepted connection, by the client's port; the server's own probes are marked.
    struct Connection
    {
        quint16 peerPort = 0;
        bool probe = false;
    };

    mutable QMutex mutex;
    QWaitCondition accepted;
    Answer answer = Answer::Body;
    QByteArray body = QByteArrayLiteral("ok");
    int status = 200;
    QList<QSslCertificate> chain;
    QSslKey key;
    QList<Connection> connections;
    QStringList targets;
    quint16 port = 0;

    // The bytes that answer one request; empty for none.
    QByteArray response() const
    {
        if (answer == Answer::Nothing)
            return QByteArray();
        const QByteArray content = answer == Answer::Body ? body : QByteArrayLiteral("error");
        const QByteArray statusLine = answer == Answer::Body
                                          ? QByteArrayLiteral("HTTP/1.1 200 OK")
                                          : "HTTP/1.1 " + QByteArray::number(status) + " Error";
        return statusLine + "\r\nContent-Type: text/plain\r\nContent-Length: " +
               QByteArray::number(content.size()) + "\r\nConnection: close\r\n\r\n" + content;
    }
};

namespace {

// Lives on the server's thread: accepts, reads request heads and answers them.
class HttpCore : public QTcpServer
{
public:
    explicit HttpCore(std::shared_ptr<HttpServer::State> state)
        : m_state(std::move(state))
    {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QList<QSslCertificate> chain;
        QSslKey key;
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->connections.append({socket->peerPort(), false});
            chain = m_state->chain;
            key = m_state->key;
            m_state->accepted.wakeAll();
        }
        connect(socket, &QIODevice::readyRead, socket, [this, socket] { readRequest(socket); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        if (!chain.isEmpty()) {
            socket->setLocalCertificateChain(chain);
            socket->setPrivateKey(key);
            socket->startServerEncryption();
        }
    }

private:
    void readRequest(QSslSocket *socket)
    {
        const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        if (socket->property("answered").toBool())
            return;
        if (!head.contains("\r\n\r\n")) {
            socket->setProperty("head", head);
            return;
        }
        socket->setProperty("answered", true);
        // "GET /target HTTP/1.1"
        const QByteArray target = head.left(head.indexOf("\r\n")).split(' ').value(1);
        QByteArray response;
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->targets.append(QString::fromLatin1(target));
            response = m_state->response();
        }
        if (response.isEmpty())
            return;
        socket->write(response);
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

void HttpServer::useTls(const QList<QSslCertificate> &chain, const QSslKey &key)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->chain = chain;
    m_state->key = key;
}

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
    if (!listening)
        stop();
    return listening;
}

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
