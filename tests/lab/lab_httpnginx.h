#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "tests/lab/lab_serverprocess.h"

namespace lab {

// The system's nginx, run in the foreground as one process on a free loopback port, with its
// configuration, pid file, logs and temporary folders in a folder of its own. It ends with
// this object, and with the test process if that dies first.
class NginxServer
{
public:
    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // Before start(): what the exact path answers. Bodies are plain text without quotes.
    // Every other path answers 404.
    void addRoute(const QString &path, int status, const QByteArray &body);
    // Before start(): serve HTTPS with these PEM files.
    void useTls(const QString &certificateFile, const QString &keyFile);

    // Writes the configuration, starts nginx and waits until its port takes connections.
    bool start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
               int timeoutMs = 10000);
    void stop();

    quint16 port() const { return m_port; }
    QString url(const QString &path = QString()) const;
    // What went wrong when start() failed: nginx's own words where it had any.
    QString errorText() const { return m_error.isEmpty() ? m_process.errorText() : m_error; }

private:
    struct Route
    {
        QString path;
        int status = 200;
        QByteArray body;
    };

    QByteArray configuration() const;

    QTemporaryDir m_dir;
    QList<Route> m_routes;
    QString m_certificateFile;
    QString m_keyFile;
    QHostAddress m_address;
    quint16 m_port = 0;
    ServerProcess m_process;
    QString m_error;
};

} // namespace lab
