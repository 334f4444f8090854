/*
 * Binds port 0 with a UDP socket or TCP server to learn a kernel-chosen port, freed again when
 * that object is destroyed.
 */
#include "tests/lab/labports.h"

#include <QTcpServer>
#include <QUdpSocket>

namespace lab {

quint16 freePort(QAbstractSocket::SocketType type, const QHostAddress &address)
{
    if (type == QAbstractSocket::UdpSocket) {
        QUdpSocket socket;
        return socket.bind(address, 0) ? socket.localPort() : 0;
    }
    QTcpServer server;
    return server.listen(address, 0) ? server.serverPort() : 0;
}

} // namespace lab
