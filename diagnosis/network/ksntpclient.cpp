#include "diagnosis/network/ksntpclient.h"

#include "engine/kdiagnosisevidence.h"

#include <array>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

namespace {

Q_LOGGING_CATEGORY(lcSntp, "nimbrel.network.sntp")

constexpr int kPacketSize = 48;
constexpr int kOriginateOffset = 24;
constexpr int kTransmitOffset = 40;
constexpr int kTimestampSize = 8;
constexpr qint64 kSecondsFrom1900To1970 = Q_INT64_C(2208988800);
// A server that keeps sending must not hold the worker thread.
constexpr int kMaxDatagramsRead = 64;

// Seconds from 1900-01-01 00:00 to now, both read as local time, so the value is off by the
// zone's offset everywhere but in UTC. Harmless: the server only echoes it back, and the echo
// is all it is checked against. Taken modulo 2^32 like every NTP seconds field.
quint32 transmitSeconds()
{
    const QDateTime start(QDate(1900, 1, 1), QTime(0, 0), Qt::LocalTime);
    return static_cast<quint32>(start.secsTo(QDateTime::currentDateTime()));
}

// Why `reply` is not a usable answer to `request`; null when it is.
const char *rejectionReason(const QByteArray &reply, const QByteArray &request)
{
    if (reply.size() < kPacketSize)
        return "shorter than an NTP header";
    const auto first = static_cast<quint8>(reply[0]);
    const int leap = first >> 6;
    const int version = (first >> 3) & 0x7;
    const int mode = first & 0x7;
    const int stratum = static_cast<quint8>(reply[1]);
    if (mode != 4)
        return "not a server reply";
    if (version != 3 && version != 4)
        return "unknown version";
    if (stratum < 1 || stratum > 15)
        return "server not synchronised or kiss-o'-death";
    if (leap == 3)
        return "server clock not synchronised";
    if (reply.mid(kTransmitOffset, kTimestampSize) == QByteArray(kTimestampSize, '\0'))
        return "no transmit time";
    if (reply.mid(kOriginateOffset, kTimestampSize) != request.mid(kTransmitOffset, kTimestampSize))
        return "not an answer to this request";
    return nullptr;
}

// The whole seconds of the reply's transmit timestamp as UTC. A clear top bit means the
// seconds count wrapped in February 2036 and the time lies in the next era.
QDateTime transmitTime(const QByteArray &reply)
{
    const quint32 seconds = qFromBigEndian<quint32>(reply.constData() + kTransmitOffset);
    qint64 since1900 = seconds;
    if ((seconds & 0x80000000u) == 0)
        since1900 += Q_INT64_C(1) << 32;
    return QDateTime::fromSecsSinceEpoch(since1900 - kSecondsFrom1900To1970, Qt::UTC);
}

// The time of the last usable reply among the datagrams waiting on `socket`; invalid when
// there is none, with `rejected` saying why the last reply was ignored.
QDateTime readAnswer(QUdpSocket &socket, const QByteArray &request, QString &rejected)
{
    QDateTime answer;
    for (int read = 0; read < kMaxDatagramsRead && socket.hasPendingDatagrams(); ++read) {
        const QByteArray reply = socket.receiveDatagram().data();
        if (const char *reason = rejectionReason(reply, request)) {
            qCDebug(lcSntp) << "reply ignored:" << reason;
            rejected = QStringLiteral("reply ignored: ") + QLatin1String(reason);
        } else {
            answer = transmitTime(reply);
        }
    }
    return answer;
}

} // namespace

QByteArray KSntpClient::request(quint32 seconds)
{
    std::array<char, kPacketSize> packet{};
    packet[0] = 0x1B;       // leap indicator 0, version 3, mode 3 (client)
    packet[2] = 4;          // poll interval exponent
    packet[3] = char(0xFA); // precision -6
    packet[5] = 1;          // root delay 1.0 s
    packet[9] = 1;          // root dispersion 1.0 s
    qToBigEndian(seconds, packet.data() + kTransmitOffset);
    return QByteArray(packet.data(), kPacketSize);
}

QDateTime KSntpClient::answerTime(const QByteArray &reply, const QByteArray &request)
{
    return rejectionReason(reply, request) ? QDateTime() : transmitTime(reply);
}

KSntpClient::KSntpClient(quint16 port, int connectTimeoutMs, int receiveTimeoutMs)
    : m_port(port)
    , m_connectTimeoutMs(connectTimeoutMs)
    , m_receiveTimeoutMs(receiveTimeoutMs)
{}

bool KSntpClient::query(const QString &server, QDateTime &utc) const
{
    QElapsedTimer elapsed;
    elapsed.start();
    QUdpSocket socket;
    socket.connectToHost(server, m_port);
    if (!socket.waitForConnected(m_connectTimeoutMs)) {
        qCDebug(lcSntp) << server << "not reachable:" << socket.errorString();
        evidence::probe(QStringLiteral("sntp"), server, m_port, false,
                        QStringLiteral("not reachable: ") + socket.errorString(),
                        elapsed.elapsed());
        return false;
    }
    const QByteArray packet = request(transmitSeconds());
    socket.flush();
    QDateTime answer;
    QString error;
    if (socket.write(packet) == kPacketSize && socket.waitForReadyRead(m_receiveTimeoutMs)) {
        answer = readAnswer(socket, packet, error);
    } else {
        qCDebug(lcSntp) << server << "did not answer:" << socket.errorString();
        error = QStringLiteral("did not answer: ") + socket.errorString();
    }
    socket.disconnectFromHost();
    socket.close();
    if (!answer.isValid() && error.isEmpty())
        error = QStringLiteral("no reply");
    evidence::probe(QStringLiteral("sntp"), server, m_port, answer.isValid(), error,
                    elapsed.elapsed());
    if (!answer.isValid())
        return false;
    utc = answer;
    return true;
}
