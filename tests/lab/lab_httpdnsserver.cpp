/*
 * Fakes an HTTPDNS service on top of HttpServer. The handler installed in the constructor checks
 * each request's signature, counts it, and answers from State. answer(), answerNothing() and the
 * counters change and read that same State. Its mutex serialises them with the handler, and the
 * handler keeps its own shared_ptr to State.
 */
#include "tests/lab/lab_httpdnsserver.h"

#include <QCryptographicHash>
#include <QMutexLocker>

namespace lab {

// The secret is written out here rather than taken from the program, so that the check is
// the service's and not the client's own.
const char HttpDnsServer::kApplicationSecret[] = "5ec3019ee82e371da86799faa57965ad";

struct HttpDnsServer::State
{
    QMutex mutex;
    // "[]" until answer() replaces it.
    QByteArray answer = QByteArrayLiteral("[]");
    bool silent = false;
    int signedCount = 0;
    int refusedCount = 0;
    // Only signed requests are stored here.
    HttpRequest last;
};

namespace {

const char kPath[] = "/httpdns/v2";

QByteArray hex(const QByteArray &data, QCryptographicHash::Algorithm algorithm)
{
    return QCryptographicHash::hash(data, algorithm).toHex();
}

bool isSigned(const HttpRequest &request)
{
    const QByteArray md5 = request.header("Content-MD5");
    const QByteArray type = request.header("Content-Type");
    const QByteArray date = request.header("Date");
    // The signature is the hex SHA-1 of the secret followed by the Content-MD5, Content-Type and
    // Date header values.
    const QByteArray signature =
        hex(HttpDnsServer::kApplicationSecret + md5 + type + date, QCryptographicHash::Sha1);
    // Every condition must hold: a POST to exactly kPath, a Content-MD5 equal to the lowercase hex
    // MD5 of the body, the form content type, a Date that is not empty, and an Authorization of
    // the fixed id prefix plus the signature.
    return request.method == "POST" && request.target == kPath &&
           md5 == hex(request.body, QCryptographicHash::Md5) &&
           type == "application/x-www-form-urlencoded" && !date.isEmpty() &&
           request.header("Authorization") == "orvopc:" + signature;
}

} // namespace

HttpDnsServer::HttpDnsServer()
    : m_state(std::make_shared<State>())
{
    std::shared_ptr<State> state = m_state;
    m_server.answerWith([state](const HttpRequest &request) {
        QMutexLocker lock(&state->mutex);
        if (!isSigned(request)) {
            ++state->refusedCount;
            // Refused requests are counted but leave the stored last request unchanged.
            return HttpResponse{401, QByteArrayLiteral("text/plain"), QByteArrayLiteral("no")};
        }
        ++state->signedCount;
        state->last = request;
        // Status 0 is what answerNothing() sets up for signed requests.
        return HttpResponse{state->silent ? 0 : 200, QByteArrayLiteral("application/json"),
                            state->answer};
    });
}

void HttpDnsServer::answer(const QByteArray &body)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answer = body;
}

void HttpDnsServer::answerNothing()
{
    QMutexLocker lock(&m_state->mutex);
    m_state->silent = true;
}

bool HttpDnsServer::start()
{
    return m_server.start();
}

QString HttpDnsServer::url() const
{
    return m_server.url(QLatin1String(kPath));
}

int HttpDnsServer::signedRequests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->signedCount;
}

int HttpDnsServer::refusedRequests() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->refusedCount;
}

HttpRequest HttpDnsServer::lastRequest() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->last;
}

} // namespace lab
