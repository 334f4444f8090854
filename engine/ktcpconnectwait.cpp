/*
 * Makes one bounded TCP connection attempt. The socket's connected and errorOccurred signals and a
 * single-shot timer all quit one local event loop, and the socket's state and the timer decide the
 * answer. The socket is then aborted, and the attempt is logged as evidence of kind "tcp".
 */
#include "engine/ktcpconnectwait.h"

#include "engine/kdiagnosisevidence.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

bool connectsWithin(const QString &host, quint16 port, int timeoutMs, QString &error)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTcpSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    socket.connectToHost(host, port);
    timer.start(timeoutMs);
    // A failure inside connectToHost has already quit the loop, before it ran.
    if (socket.state() != QAbstractSocket::ConnectedState &&
        socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    // A still-active timer means the loop ended on a socket error, so its text is reported; an
    // expired timer means the time ran out.
    error = connected          ? QString()
            : timer.isActive() ? socket.errorString()
                               : QStringLiteral("timed out");
    socket.abort();
    evidence::probe(QStringLiteral("tcp"), host, port, connected, error, elapsed.elapsed());
    return connected;
}
