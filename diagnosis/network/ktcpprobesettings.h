#pragma once

#include <QtGlobal>

// How the TCP reachability probe tries one host. The defaults are the production values: a host
// that does not answer at all costs about nine seconds.
struct KTcpProbeSettings
{
    quint16 port = 80;
    int attempts = 3;
    int attemptTimeoutMs = 3000;
};
