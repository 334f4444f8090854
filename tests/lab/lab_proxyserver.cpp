/*
 * Starts tinyproxy or microsocks through ServerProcess on a port from freePort(), chosen anew at
 * each start(). SOCKS5 is set up wholly on the command line; HTTP needs writeHttpConfig() to write
 * a configuration file into m_dir first. Its log path also goes to ServerProcess, so a failed
 * start reports the log's contents in errorText().
 */
#include "tests/lab/lab_proxyserver.h"

#include <QFile>

#include "tests/lab/labports.h"

namespace lab {

ProxyServer::ProxyServer(Kind kind)
    : m_kind(kind)
{}

QString ProxyServer::executable(Kind kind)
{
    // Empty when not found, which ServerProcess::start() reports as a failure.
    return ServerProcess::find(kind == Http ? QStringLiteral("tinyproxy")
                                            : QStringLiteral("microsocks"));
}

void ProxyServer::requireLogin(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

bool ProxyServer::start(const QHostAddress &outgoing)
{
    m_error.clear();
    // A port of 0 makes either path fail: writeHttpConfig() and ServerProcess::start() both refuse
    // it.
    m_port = freePort(QAbstractSocket::TcpSocket);
    const QHostAddress local(QHostAddress::LocalHost);
    if (m_kind == Socks5) {
        QStringList arguments{QStringLiteral("-i"),    local.toString(),     QStringLiteral("-p"),
                              QString::number(m_port), QStringLiteral("-b"), outgoing.toString()};
        // -u and -P are passed only when a user is set.
        if (!m_user.isEmpty())
            arguments << QStringLiteral("-u") << m_user << QStringLiteral("-P") << m_password;
        return m_process.start(executable(m_kind), arguments, local, m_port);
    }
    const QString log = m_dir.filePath(QStringLiteral("tinyproxy.log"));
    const QString config = writeHttpConfig(outgoing, log);
    if (config.isEmpty()) {
        m_error = QStringLiteral("no folder, port or configuration for tinyproxy");
        return false;
    }
    // -d keeps tinyproxy in the foreground, so it stays the child that ServerProcess watches and
    // stops.
    return m_process.start(executable(m_kind), {QStringLiteral("-d"), QStringLiteral("-c"), config},
                           local, m_port, 10000, log);
}

QString ProxyServer::writeHttpConfig(const QHostAddress &outgoing, const QString &log)
{
    QByteArray text = "Port " + QByteArray::number(m_port) + "\nListen 127.0.0.1\nBind " +
                      outgoing.toString().toLatin1() +
                      "\nAllow 127.0.0.1\nTimeout 10\nMaxClients 20\nDisableViaHeader Yes\n"
                      "LogLevel Info\nLogFile \"" +
                      QFile::encodeName(log) + "\"\nPidFile \"" +
                      QFile::encodeName(m_dir.filePath(QStringLiteral("tinyproxy.pid"))) + "\"\n";
    if (!m_user.isEmpty())
        text += "BasicAuth " + m_user.toUtf8() + ' ' + m_password.toUtf8() + '\n';
    QFile config(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
    // A folder that could not be made, a port of 0, or a short write gives an empty path.
    if (!m_dir.isValid() || m_port == 0 || !config.open(QIODevice::WriteOnly) ||
        config.write(text) != text.size())
        return QString();
    return config.fileName();
}

QString ProxyServer::errorText() const
{
    return m_error.isEmpty() ? m_process.errorText() : m_error;
}

} // namespace lab
