#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The network side of a process: its TCP endpoints and the machine's adapter addresses.
namespace processutils {

// A local TCP endpoint of a process.
struct TcpEndpoint
{
    quint16 port = 0; // host byte order
    QString address;  // IPv4, dotted
};

// Appends the IPv4 address of every adapter entry, adapters in the system's order, loopback
// left out. False when the adapter list cannot be asked for at all; true otherwise, even when
// reading it failed afterwards (the list then stays as it was).
bool adapterIpv4Addresses(QStringList &list);

// Appends one endpoint per IPv4 TCP socket of the process, in every state, in the table's
// sorted order. False when the TCP table cannot be read.
bool processTcpEndpoints(quint32 pid, QVector<TcpEndpoint> &list);

} // namespace processutils
