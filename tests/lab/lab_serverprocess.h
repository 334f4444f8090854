#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

namespace lab {

// A server program of the system that a test runs in the foreground on a loopback port. It
// ends with this object, and with the test process if that dies first.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Full path of a program on PATH or in the system folders; empty when it is not installed.
    static QString find(const QString &name);

    // Starts the program and waits until `port` of `address` takes TCP connections: most
    // servers give no other sign that they are ready. False when it ended or did not take
    // connections in time; errorText() then holds what it said, and `logFile` when given.
    bool start(const QString &program, const QStringList &arguments, const QHostAddress &address,
               quint16 port, int timeoutMs = 10000, const QString &logFile = QString());
    void stop();

    QString errorText() const { return m_error; }

private:
    // Stops the program, keeps what it said and answers false.
    bool failure(const QString &what, const QString &logFile);

    std::unique_ptr<QProcess> m_process;
    QString m_error;
};

} // namespace lab
