#include "tests/lab/lab_sntpchronyd.h"

#include "tests/lab/labports.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QStandardPaths>
#include <QUdpSocket>

namespace lab {

namespace {

const int kStartTimeoutMs = 20000;
const int kProbeTimeoutMs = 250;
const int kRetryPauseMs = 50;

// A plain client request: version 4, mode 3, transmit timestamp 1.
QByteArray probeRequest()
{
    QByteArray request(48, '\0');
    request[0] = 0x23;
    request[47] = 1;
    return request;
}

// A reply of a synchronised server: mode 4, stratum 1-15, leap indicator not 3.
bool isServing(const QByteArray &reply)
{
    if (reply.size() < 48)
        return false;
    const auto first = static_cast<quint8>(reply[0]);
    const int stratum = static_cast<quint8>(reply[1]);
    return (first & 0x7) == 4 && (first >> 6) != 3 && stratum >= 1 && stratum <= 15;
}

} // namespace

SntpChronyd::SntpChronyd()
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

SntpChronyd::~SntpChronyd()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString SntpChronyd::executable()
{
    const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    const QString inSbin = QStandardPaths::findExecutable(QStringLiteral("chronyd"), sbin);
    return inSbin.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("chronyd")) : inSbin;
}

bool SntpChronyd::start(QString *why)
{
    const QString reason = launch();
    if (why)
        *why = reason;
    return reason.isEmpty();
}

QString SntpChronyd::launch()
{
    const QString program = executable();
    if (program.isEmpty())
        return QStringLiteral("chronyd is not installed");
    m_port = freePort(QAbstractSocket::UdpSocket);
    if (m_port == 0 || !prepareFolder())
        return QStringLiteral("no port, folder or configuration for chronyd");
    QStringList arguments{QStringLiteral("-x"), QStringLiteral("-d"), QStringLiteral("-4"),
                          QStringLiteral("-f"), m_dir.filePath(QStringLiteral("chrony.conf"))};
    // Without root chronyd must be told not to insist on it.
    if (::geteuid() != 0)
        arguments << QStringLiteral("-U");
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(kStartTimeoutMs) || !waitUntilServing(kStartTimeoutMs))
        return QStringLiteral("chronyd did not serve: ") +
               QString::fromLocal8Bit(m_process.readAll());
    return QString();
}

// chronyd reads its configuration as root and then drops to a user of its own, which must still
// write its pid and drift files: those go to a sub-folder anyone may write, while the
// configuration stays where only the owner may.
bool SntpChronyd::prepareFolder()
{
    const QFile::Permissions enter = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                     QFile::ExeOther;
    const QFile::Permissions write = enter | QFile::WriteGroup | QFile::WriteOther;
    const QString state = m_dir.filePath(QStringLiteral("state"));
    return m_dir.isValid() && QDir().mkdir(state) && QFile::setPermissions(m_dir.path(), enter) &&
           QFile::setPermissions(state, write) &&
           writeConfig(m_dir.filePath(QStringLiteral("chrony.conf")), state);
}

quint16 SntpChronyd::port() const
{
    return m_port;
}

bool SntpChronyd::writeConfig(const QString &path, const QString &stateFolder) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QByteArray dir = QFile::encodeName(stateFolder);
    const QByteArray text = "port " + QByteArray::number(m_port) +
                            "\n"
                            "bindaddress 127.0.0.1\n"
                            "allow 127.0.0.1\n"
                            "local stratum 8\n"
                            "cmdport 0\n"
                            "bindcmdaddress /\n"
                            "pidfile " +
                            dir + "/chronyd.pid\ndriftfile " + dir + "/chrony.drift\n";
    return file.write(text) == text.size();
}

// chronyd gives no sign when its socket is open and its local reference active, so it is
// asked until it answers like a synchronised server.
bool SntpChronyd::waitUntilServing(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QUdpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
        if (socket.waitForConnected(kProbeTimeoutMs) && socket.write(probeRequest()) == 48 &&
            socket.waitForReadyRead(kProbeTimeoutMs)) {
            while (socket.hasPendingDatagrams()) {
                if (isServing(socket.receiveDatagram().data()))
                    return true;
            }
        }
        if (m_process.waitForFinished(kRetryPauseMs))
            break;
    }
    return false;
}

} // namespace lab
