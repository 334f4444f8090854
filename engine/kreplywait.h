#pragma once

#include <QtGlobal>

class QNetworkReply;
class QString;
class QUrl;

// Runs a local event loop until `reply` finishes or `timeoutMs` pass, so that a diagnosis on
// the worker thread can fetch a page synchronously. True when the reply finished in time; the
// reply is left as it is either way.
bool waitForReply(QNetworkReply *reply, int timeoutMs);

// GETs `address` and waits up to `timeoutMs` (aborting the request after that): true when the
// reply came in time, without error and with a non-empty body.
bool fetchesPage(const QString &address, int timeoutMs);

// Notes one fetch of `url` in the running diagnosis's evidence: `kind` (the URL's scheme when
// empty), host, port, whether a non-empty page came, the error text and the time it took.
void recordFetch(const QString &kind, const QUrl &url, const QNetworkReply &reply, bool fetched,
                 bool timedOut, qint64 milliseconds);
