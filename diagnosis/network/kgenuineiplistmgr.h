#pragma once

#include <QDateTime>
#include <QHostInfo>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The genuine addresses of the service hosts, from four sources: a built-in table, the DNS
// add-on's data file, a cache of the last HTTPDNS answer, and the HTTPDNS service itself,
// asked at most once per process when the cache is old or the system's resolver answers an
// address the list does not know. The list only grows. It lives on the GUI thread, where its
// lookups and the answer arrive; the DNS diagnosis reads it on the worker thread, so reads
// and merges are guarded.
class KGenuineIpListMgr : public QObject
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        QString httpDnsUrl;             // the HTTPDNS service
        QString dataFilePath;           // the DNS add-on's data file
        int requestTimeoutMs = 30000;   // for the HTTPDNS answer
        std::function<QDateTime()> now; // local time
        Options();
    };

    // The process-wide list, loaded on first use and kept until the process ends.
    static KGenuineIpListMgr &instance();

    // A list of its own, loaded at once.
    explicit KGenuineIpListMgr(const Options &options, QObject *parent = nullptr);
    ~KGenuineIpListMgr() override;

    // The built-in table: service host -> addresses, in map order.
    static const QMap<QString, QStringList> &builtInTable();

    // Looks the service hosts up when the cache is older than a day or empty, and asks the
    // HTTPDNS service when a lookup fails or answers an address the list does not know.
    void refreshGenuineIpList();

    // An exact (case-sensitive) match of a host of the list.
    bool isKnownHost(const QString &host) const;
    // One of the host's addresses is `address` as an IP address, whatever its written form.
    bool isGenuineIp(const QString &host, const QString &address) const;
    // A copy of the whole list.
    QMap<QString, QStringList> genuineIpList() const;

signals:
    // A refresh has nothing more to do: it was not due, or its lookups came back and the
    // request they caused, if any, was answered or failed.
    void refreshFinished();

public slots:
    void _onLookupHost(const QHostInfo &info);
    void _onFinished(QNetworkReply *reply);

private:
    void load();
    void merge(const QMap<QString, QStringList> &addresses);
    void sendHttpDnsRequest();
    // Caches and merges a well-formed answer; false for any other.
    bool takeAnswer(QNetworkReply *reply);
    void finishWhenIdle();

    Options m_options;
    mutable QMutex m_mutex; // guards m_list
    QMap<QString, QStringList> m_list;
    bool m_requestSent = false;
    QNetworkAccessManager *m_network = nullptr;
    int m_pendingLookups = 0;
    bool m_requestPending = false;
};
