#include "engine/kreplywait.h"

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
    if (!reply->isFinished())
        loop.exec();
    // A timer that is no longer active has fired: the wait ran out before the reply came.
    return timer.isActive() || reply->isFinished();
}

bool fetchesPage(const QString &address, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(address)));
    if (!reply)
        return false;
    if (!waitForReply(reply, timeoutMs))
        reply->abort();
    const bool fetched = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
    reply->deleteLater();
    return fetched;
}
