/*
 * Runs nginx as a lab HTTP or HTTPS server. Routes and TLS files are collected first. start()
 * picks a free port on the given address, writes a generated nginx.conf into the temporary folder,
 * and launches nginx through ServerProcess with the address, port and error log. The configuration
 * keeps nginx in one foreground process and keeps every file it writes inside that folder.
 */
#include "tests/lab/lab_httpnginx.h"

#include <QFile>

#include "tests/lab/labports.h"

namespace lab {

namespace {

QString hostText(const QHostAddress &address)
{
    // IPv6 literals need brackets in URLs and listen lines alike, e.g. "[::1]:8080".
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
               : address.toString();
}

} // namespace

NginxServer::NginxServer() = default;

NginxServer::~NginxServer()
{
    stop();
}

void NginxServer::addRoute(const QString &path, int status, const QByteArray &body)
{
    // Routes only take effect when added before start(), because the configuration is written
    // there.
    m_routes.append({path, status, body});
}

void NginxServer::useTls(const QString &certificateFile, const QString &keyFile)
{
    // An empty certificate path means plain HTTP; url() and configuration() both decide by it.
    m_certificateFile = certificateFile;
    m_keyFile = keyFile;
}

QString NginxServer::url(const QString &path) const
{
    const bool tls = !m_certificateFile.isEmpty();
    return (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostText(m_address) +
           QLatin1Char(':') + QString::number(m_port) + path;
}

QByteArray NginxServer::configuration() const
{
    // One process, everything it writes inside its own folder ("@DIR@").
    static const char kFrame[] = "master_process off;\n"
                                 "pid @DIR@/nginx.pid;\n"
                                 "error_log @DIR@/error.log;\n"
                                 "events { worker_connections 64; }\n"
                                 "http {\n"
                                 "  access_log off;\n"
                                 "  client_body_temp_path @DIR@/body;\n"
                                 "  proxy_temp_path @DIR@/proxy;\n"
                                 "  fastcgi_temp_path @DIR@/fastcgi;\n"
                                 "  uwsgi_temp_path @DIR@/uwsgi;\n"
                                 "  scgi_temp_path @DIR@/scgi;\n"
                                 "  server {\n";
    // Every "@DIR@" in the frame is replaced by the folder path in the file system's encoding.
    QByteArray text = QByteArray(kFrame).replace("@DIR@", QFile::encodeName(m_dir.path()));
    const bool tls = !m_certificateFile.isEmpty();
    text += "    listen " + hostText(m_address).toLatin1() + ':' + QByteArray::number(m_port) +
            (tls ? " ssl;\n" : ";\n");
    if (tls) {
        text += "    ssl_certificate " + QFile::encodeName(m_certificateFile) + ";\n";
        text += "    ssl_certificate_key " + QFile::encodeName(m_keyFile) + ";\n";
    }
    for (const Route &route : m_routes) {
        // Each route becomes an exact-match location, e.g. location = /ok { return 200 "yes"; }.
        text += "    location = " + route.path.toUtf8() + " { return " +
                QByteArray::number(route.status) + " \"" + route.body + "\"; }\n";
    }
    // Any other path gets 404.
    text += "    location / { return 404; }\n"
            "  }\n"
            "}\n";
    return text;
}

bool NginxServer::start(const QHostAddress &address, int timeoutMs)
{
    // Starting again first stops any nginx still running.
    stop();
    m_error.clear();
    const QString program = ServerProcess::find(QStringLiteral("nginx"));
    if (program.isEmpty() || !m_dir.isValid()) {
        m_error = QStringLiteral("nginx is not installed, or no temporary folder");
        return false;
    }
    m_address = address;
    // A port of 0 means no free one was found, and start() fails with an error text.
    m_port = freePort(QAbstractSocket::TcpSocket, address);
    QFile config(m_dir.filePath(QStringLiteral("nginx.conf")));
    if (m_port == 0 || !config.open(QIODevice::WriteOnly) || config.write(configuration()) < 0) {
        m_error = QStringLiteral("no free port, or the configuration could not be written");
        return false;
    }
    config.close();
    const QString log = m_dir.filePath(QStringLiteral("error.log"));
    // "-p" sets the prefix folder, "-c" the configuration and "-e" the early error log. "daemon
    // off;" keeps nginx in the foreground as the process ServerProcess started. The same log path
    // is also given to ServerProcess.
    return m_process.start(program,
                           {QStringLiteral("-p"), m_dir.path() + QLatin1Char('/'),
                            QStringLiteral("-c"), config.fileName(), QStringLiteral("-e"), log,
                            QStringLiteral("-g"), QStringLiteral("daemon off;")},
                           address, m_port, timeoutMs, log);
}

void NginxServer::stop()
{
    m_process.stop();
}

} // namespace lab
