#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <memory>

#include "tests/lab/lab_httpserver.h"

namespace lab {

// An HTTPDNS service on loopback. It checks every request as the service does: a POST whose
// "Content-MD5" is the MD5 of its body and whose "Authorization" is the application id and
// the SHA-1 of the shared secret, that MD5, the content type and the "Date" header. Signed
// requests get the answer (JSON, or any bytes a test wants); others get 401 and nothing else.
class HttpDnsServer
{
public:
    static const char kApplicationSecret[];

    HttpDnsServer();

    void answer(const QByteArray &body);
    // Sends nothing back to signed requests either, so the client runs into its time-out.
    void answerNothing();

    bool start();
    QString url() const; // the service's address, path included

    int signedRequests() const;
    int refusedRequests() const;
    // The last signed request.
    HttpRequest lastRequest() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    HttpServer m_server;
};

} // namespace lab
