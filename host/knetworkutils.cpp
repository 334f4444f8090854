/*
 * Adapts the platform network queries to Qt types by appending to the caller's list instead of
 * replacing it, so entries from an earlier call stay in front.
 */
#include "host/knetworkutils.h"

#include "platform/network.h"

namespace processutils {

bool adapterIpv4Addresses(QStringList &list)
{
    const auto addresses = platform::net::adapterIpv4Addresses();
    if (!addresses)
        return false;
    for (const std::string &address : *addresses)
        list.append(QString::fromStdString(address));
    return true;
}

bool processTcpEndpoints(quint32 pid, QVector<TcpEndpoint> &list)
{
    const auto rows = platform::net::tcpSocketsOfProcess(pid);
    if (!rows)
        return false;
    for (const platform::net::TcpRow &row : *rows)
        list.append({row.localPort, QString::fromStdString(row.localAddress)});
    return true;
}

} // namespace processutils
