/*
 * Starts a server program as a child QProcess and counts it ready only once a TCP connection to
 * its port succeeds. Output and errors share one channel, so failure() can put all the program
 * printed, plus an optional log file, into errorText(). stop() terminates the child, kills it
 * after 5 s and drops it; start() and the destructor call it first, so one object runs at most one
 * child.
 */
#include "tests/lab/lab_serverprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include <csignal>

#include <sys/prctl.h>

namespace lab {

namespace {

// Servers stop cleanly on SIGTERM; the kernel sends it when the test process dies first.
class ChildProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec, so the death signal applies to the server program
    // itself.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

} // namespace

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    stop();
}

QString ServerProcess::find(const QString &name)
{
    // PATH first, then the sbin folders, where server programs often live off a user's PATH.
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

bool ServerProcess::start(const QString &program, const QStringList &arguments,
                          const QHostAddress &address, quint16 port, int timeoutMs,
                          const QString &logFile)
{
    stop();
    m_error.clear();
    if (program.isEmpty() || port == 0) {
        m_error = QStringLiteral("the program is not installed, or no port");
        return false;
    }
    m_process = std::make_unique<ChildProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(timeoutMs))
        return failure(m_process->errorString(), logFile);

    const QDeadlineTimer deadline(timeoutMs);
    // A refused connect returns at once, so each round then mostly waits the 50 ms exit check
    // before trying again.
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(address, port);
        if (socket.waitForConnected(200))
            return true;
        // Waits a little, and ends the wait early when the server gives up.
        if (m_process->waitForFinished(50))
            return failure(QStringLiteral("it ended: "), logFile);
    }
    return failure(QStringLiteral("it did not take connections in time: "), logFile);
}

bool ServerProcess::failure(const QString &what, const QString &logFile)
{
    // Merged stdout and stderr, as far as the program printed them.
    m_error = what + QString::fromLocal8Bit(m_process->readAll());
    QFile log(logFile);
    if (!logFile.isEmpty() && log.open(QIODevice::ReadOnly))
        m_error += QString::fromLocal8Bit(log.readAll());
    stop();
    return false;
}

void ServerProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // SIGTERM first; kill() only when the program has not ended within 5 s.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

} // namespace lab
