/*
 * Makes synchronous network checks for diagnoses on the worker thread. fetchesPage issues a GET,
 * and waitForReply blocks on it in a local event loop bounded by a single-shot timer. recordFetch
 * then turns the outcome into one evidence probe. A request that runs out of time is aborted, and
 * the reply is scheduled for deletion only after the probe has read its error.
 */
#include "engine/kreplywait.h"

#include "engine/kdiagnosisevidence.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

bool waitForReply(QNetworkReply *reply, int timeoutMs)
{
    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // A reply that already finished emitted its finished signal before the connection existed, so
    // entering the loop would wait out the whole time-out.
    if (!reply->isFinished())
        loop.exec();
    // A timer that is no longer active has fired: the wait ran out before the reply came.
    return timer.isActive() || reply->isFinished();
}

void recordFetch(const QString &kind, const QUrl &url, const QNetworkReply &reply, bool fetched,
                 bool timedOut, qint64 milliseconds)
{
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    QString error;
    // The time-out is checked first because the abort leaves a cancellation error on the reply,
    // which would otherwise be reported instead.
    if (timedOut)
        error = QStringLiteral("timed out");
    else if (reply.error() != QNetworkReply::NoError)
        error = reply.errorString();
    else if (!fetched)
        error = QStringLiteral("empty reply");
    evidence::probe(kind.isEmpty() ? url.scheme() : kind, url.host(), url.port(defaultPort),
                    fetched, error, milliseconds);
}

bool fetchesPage(const QString &address, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const QUrl url(address);
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    if (!reply)
        return false;
    const bool inTime = waitForReply(reply, timeoutMs);
    if (!inTime)
        reply->abort();
    // The body is consumed here; only whether it was non-empty matters.
    const bool fetched = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
    recordFetch(QString(), url, *reply, fetched, !inTime, elapsed.elapsed());
    reply->deleteLater();
    return fetched;
}
