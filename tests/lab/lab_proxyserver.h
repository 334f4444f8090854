#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/lab/lab_serverprocess.h"

namespace lab {

// A real proxy of the system on a free port of 127.0.0.1 that takes clients from there:
// tinyproxy for HTTP, microsocks for SOCKS5, with configuration and log in a folder of its
// own. Its connections to the sites leave from the outgoing address, so a lab site that takes
// connections only from that address is reachable only through the proxy.
class ProxyServer
{
public:
    enum Kind
    {
        Http,
        Socks5,
    };

    explicit ProxyServer(Kind kind);

    // Full path of the kind's program; empty when it is not installed.
    static QString executable(Kind kind);

    // Before start(): the proxy asks for this user and password (Basic authentication for
    // HTTP, user and password authentication for SOCKS5).
    void requireLogin(const QString &user, const QString &password);

    bool start(const QHostAddress &outgoing);
    void stop() { m_process.stop(); }

    quint16 port() const { return m_port; }
    QString errorText() const;

private:
    // tinyproxy reads everything from a configuration file; empty when it cannot be written.
    QString writeHttpConfig(const QHostAddress &outgoing, const QString &log);

    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_user;
    QString m_password;
    quint16 m_port = 0;
    ServerProcess m_process;
    QString m_error;
};

} // namespace lab
