#pragma once

class QNetworkReply;

// Runs a local event loop until `reply` finishes or `timeoutMs` pass, so that a diagnosis on
// the worker thread can fetch a page synchronously. True when the reply finished in time; the
// reply is left as it is either way.
bool waitForReply(QNetworkReply *reply, int timeoutMs);
