#pragma once

#include <QString>
#include <QtGlobal>

// One TCP connection attempt from the worker thread: host lookup and connection within
// `timeoutMs`, the connection closed again at once. True when it was made; otherwise `error`
// says why ("timed out" when the time ran out).
//
// The wait runs a local event loop rather than QAbstractSocket::waitForConnected, because the
// latter, once its time is up, still starts a second connection to the same address, so that
// every attempt that timed out would knock twice.
bool connectsWithin(const QString &host, quint16 port, int timeoutMs, QString &error);
