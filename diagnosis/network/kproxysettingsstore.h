#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "engine/kdiagnosistypes.h"

// One way out to the internet: through a proxy of a type, or direct.
struct ProxyRecord
{
    enum Type : qint32
    {
        Direct = 0,
        System = 1, // the system proxy, an HTTP proxy
        Login = 2,  // the cloud account client's own proxy, an HTTP proxy
        Socks5 = 4,
    };

    qint32 type = Direct;
    QByteArray host; // UTF-8, as the other text fields
    QByteArray user;
    QByteArray password;
    quint16 port = 0;
    bool enabled = false;   // the configuration exists and is switched on
    bool reachable = false; // the internet answered through it
};

// The stored proxy configuration: the system proxy of the current user's Internet Settings,
// and the login proxy, kept by the cloud service's settings with a copy for the suite in its
// common settings. Reading never fails: what cannot be read counts as 0 or empty.
namespace proxystore {

// Enabled when "ProxyEnable" is exactly 1; host and port from "ProxyServer" only when it
// reads as "host:port" (a port outside 0..65535 reads as 0).
ProxyRecord readSystemProxy();

// Enabled when the login proxy switch is not 0; host, user, password and port then come from
// the cloud settings' group "proxy", sub-group named by the switch.
ProxyRecord readLoginProxy();

// True when an automatic configuration script address is set.
bool readAutoConfigUrl();

// Makes `record` the login proxy: the switch and the details in the cloud settings (a record
// that is neither system nor login proxy switches it off, as the direct way), and the
// suite's copy, all in one transaction with an undo record for `repair`, or nothing at all.
bool writeLoginProxy(const ProxyRecord &record, KRepairType repair);

} // namespace proxystore
