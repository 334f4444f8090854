#pragma once

#include <QAbstractSocket>
#include <QHostAddress>

namespace lab {

// A port on `address` that was free a moment ago, for lab servers from outside this process
// (nginx, chronyd) that must be told their port in advance. 0 when none could be bound.
quint16 freePort(QAbstractSocket::SocketType type,
                 const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));

} // namespace lab
