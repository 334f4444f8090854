/*
 * Runs an SNTP server whose UDP socket start() moves to a worker thread and binds there. Each
 * readyRead drains every waiting datagram through answerPending, which records the request and,
 * unless the answer is Silent, sends back what reply() builds. The answer kind, port and count are
 * atomics, while the last request and chosen time are shared with the test's thread under the
 * mutex.
 */
#include "tests/lab/lab_sntpresponder.h"

#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

namespace lab {

namespace {

constexpr int kHeaderSize = 48;
// NTP counts seconds from 1900 and Qt from 1970; this offset bridges the two.
constexpr qint64 kSecondsFrom1900To1970 = Q_INT64_C(2208988800);

char firstByte(int leap, int version, int mode)
{
    // Leap indicator in the top two bits, version in the next three, mode in the low three:
    // firstByte(0, 4, 4) gives 0x24.
    return char((leap << 6) | (version << 3) | mode);
}

void put(QByteArray &packet, int offset, const QByteArray &bytes)
{
    packet.replace(offset, bytes.size(), bytes);
}

} // namespace

SntpResponder::SntpResponder(SntpAnswer answer, const QDateTime &time)
    : m_answer(answer)
    , m_time(time)
{}

SntpResponder::~SntpResponder()
{
    // Quitting the loop emits finished, which queues the socket's deletion on its own thread;
    // waiting keeps members alive until then.
    m_thread.quit();
    m_thread.wait();
}

bool SntpResponder::start(const QHostAddress &address, quint16 port)
{
    m_socket = new QUdpSocket;
    m_socket->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_socket, &QObject::deleteLater);
    m_thread.start();
    bool bound = false;
    // Blocking queued: the lambda runs on m_thread while this thread waits, so the captured
    // `bound` is set before start returns.
    QMetaObject::invokeMethod(
        m_socket,
        [this, &bound, address, port] {
            bound = m_socket->bind(address, port);
            m_port = m_socket->localPort();
            QObject::connect(m_socket, &QUdpSocket::readyRead, m_socket,
                             [this] { answerPending(); });
        },
        Qt::BlockingQueuedConnection);
    return bound;
}

quint16 SntpResponder::port() const
{
    return m_port;
}

void SntpResponder::setAnswer(SntpAnswer answer)
{
    m_answer = answer;
}

void SntpResponder::setTime(const QDateTime &time)
{
    const QMutexLocker locker(&m_mutex);
    m_time = time;
}

int SntpResponder::requestCount() const
{
    return m_requests;
}

QByteArray SntpResponder::lastRequest() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastRequest;
}

QByteArray SntpResponder::ntpTimestamp(const QDateTime &time)
{
    // Example: 1970-01-01 00:00:01.500 UTC gives 2208988801 seconds and fraction 500 * 2^32 / 1000
    // = 2147483648; the quint32 cast wraps seconds modulo 2^32.
    const qint64 msecs = time.toMSecsSinceEpoch() + kSecondsFrom1900To1970 * 1000;
    QByteArray timestamp(8, '\0');
    qToBigEndian(static_cast<quint32>(msecs / 1000), timestamp.data());
    qToBigEndian(static_cast<quint32>((msecs % 1000) * (Q_INT64_C(1) << 32) / 1000),
                 timestamp.data() + 4);
    return timestamp;
}

void SntpResponder::answerPending()
{
    // Drains all pending datagrams, since readyRead is not emitted again for ones already waiting.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram request = m_socket->receiveDatagram();
        {
            QMutexLocker lock(&m_mutex);
            m_lastRequest = request.data();
        }
        // Counted even when Silent, so a test can see requests that got no reply.
        ++m_requests;
        if (m_answer == SntpAnswer::Silent)
            continue;
        m_socket->writeDatagram(reply(request.data()), request.senderAddress(),
                                request.senderPort());
    }
}

QByteArray SntpResponder::reply(const QByteArray &request) const
{
    // Read once, so the whole packet follows one kind even if setAnswer runs meanwhile.
    const SntpAnswer answer = m_answer;
    QDateTime time;
    {
        const QMutexLocker locker(&m_mutex);
        time = m_time;
    }
    if (!time.isValid())
        time = QDateTime::currentDateTimeUtc();
    const QByteArray transmit = ntpTimestamp(time);
    QByteArray packet(kHeaderSize, '\0');
    packet[0] = firstByte(0, 4, 4);
    packet[1] = 2;
    // Poll interval echoed from the request when it has more than two bytes, else 6.
    packet[2] = request.size() > 2 ? request[2] : char(6);
    // Precision as a power of two: 2^-20 seconds.
    packet[3] = char(-20);
    packet[5] = 0x10; // root delay and dispersion of a few milliseconds
    packet[9] = 0x10;
    put(packet, 12, QByteArray::fromHex("7f000001")); // reference id: the upstream's address
    // Reference timestamp, 64 seconds before the reply's time.
    put(packet, 16, ntpTimestamp(time.addSecs(-64)));
    // Originate field: the request's transmit timestamp at bytes 40-47, padded with zeros for a
    // shorter request.
    put(packet, 24, request.mid(40, 8).leftJustified(8, '\0', true));
    put(packet, 32, transmit);
    put(packet, 40, transmit);

    switch (answer) {
    case SntpAnswer::Time:
    case SntpAnswer::Silent:
        break;
    case SntpAnswer::TimeWithTrailer:
        // Adds a 4-byte key id, eight filler bytes and a timestamp one day later: 68 bytes in all.
        packet +=
            QByteArray::fromHex("0000002a") + QByteArray(8, '\x5a') + ntpTimestamp(time.addDays(1));
        break;
    case SntpAnswer::Short:
        // Leaves 47 bytes, one short of a header.
        packet.chop(1);
        break;
    case SntpAnswer::ClientMode:
        packet[0] = firstByte(0, 4, 3);
        break;
    case SntpAnswer::BroadcastMode:
        packet[0] = firstByte(0, 4, 5);
        break;
    case SntpAnswer::Version2:
        packet[0] = firstByte(0, 2, 4);
        break;
    case SntpAnswer::Version5:
        packet[0] = firstByte(0, 5, 4);
        break;
    case SntpAnswer::Stratum0:
        packet[1] = 0;
        put(packet, 12, QByteArrayLiteral("RATE"));
        break;
    case SntpAnswer::Stratum16:
        packet[1] = 16;
        break;
    case SntpAnswer::Leap3:
        packet[0] = firstByte(3, 4, 4);
        break;
    case SntpAnswer::ZeroTransmit:
        put(packet, 40, QByteArray(8, '\0'));
        break;
    case SntpAnswer::OriginateMismatch:
        // Flips the lowest bit of the originate field's last byte, so it no longer equals the
        // request's transmit timestamp.
        packet[27] = char(packet[27] ^ 0x01);
        break;
    }
    return packet;
}

} // namespace lab
