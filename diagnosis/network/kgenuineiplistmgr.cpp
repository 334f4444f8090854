/*
 * Keeps, per service host, the addresses taken as genuine. At construction it merges the built-in
 * table, the DNS add-on data file and the cached HTTPDNS answer, in that order, each appending to
 * the host's list. refreshGenuineIpList checks the cache's age and, when a refresh is due, looks
 * up every built-in host; a lookup that fails or returns an address outside the list triggers one
 * signed HTTPDNS request, whose answer is cached and merged. A pending-lookup count and a request
 * flag drive finishWhenIdle, which emits refreshFinished once both are clear. A mutex guards the
 * list for readers on other threads.
 */
#include "diagnosis/network/kgenuineiplistmgr.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

#include <algorithm>

#include "diagnosis/network/kdnsaddondata.h"
#include "diagnosis/network/khttpdns.h"
#include "diagnosis/network/knimbrelkithttpdnssettings.h"
#include "engine/endpoints.h"
#include "suite/ksuitefacts.h"

namespace {

Q_LOGGING_CATEGORY(lcGenuineIps, "nimbrel.diagnosis.genuineips")

// A cache older than this is refreshed.
constexpr qint64 kCacheLifeSeconds = 86400;
const char kLastUpdate[] = "lastupdate";

QString host(const char *name)
{
    return QString::fromLatin1(name);
}

QStringList addresses(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list << QString::fromLatin1(text);
    return list;
}

// The genuine addresses the program ships with. They lie in the documentation ranges until
// the service's own addresses replace them.
QMap<QString, QStringList> makeBuiltInTable()
{
    const QStringList sharedV6 =
        addresses({"2001:db8:10::1", "2001:db8:10::2", "2001:db8:20::1", "2001:db8:20::2"});
    const QStringList cloudOffice =
        addresses({"192.0.2.10", "192.0.2.11", "198.51.100.30", "198.51.100.31", "198.51.100.32",
                   "198.51.100.30", "203.0.113.30", "203.0.113.31", "203.0.113.32",
                   "203.0.113.31"}) +
        sharedV6;
    QMap<QString, QStringList> table;
    table.insert(host(endpoints::kAccountServiceHost),
                 addresses({"192.0.2.10", "192.0.2.11", "192.0.2.20", "192.0.2.21", "192.0.2.22",
                            "198.51.100.10", "198.51.100.11", "198.51.100.12", "203.0.113.10"}) +
                     sharedV6);
    table.insert(host(endpoints::kCloudOfficeHost), cloudOffice);
    table.insert(host(endpoints::kCloudDriveHost), cloudOffice);
    table.insert(
        host(endpoints::kRoamingHost),
        addresses({"192.0.2.10", "192.0.2.11", "203.0.113.50", "203.0.113.51", "203.0.113.52"}));
    return table;
}

// Cached addresses are stored as "0", "1", ...; they are read in that order.
QStringList inNumberOrder(QStringList keys)
{
    // Numeric keys come first in numeric order, then any others in text order. For example, "10",
    // "x", "2", "1" becomes "1", "2", "10", "x".
    std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        bool aNumber = false;
        bool bNumber = false;
        const int aValue = a.toInt(&aNumber);
        const int bValue = b.toInt(&bNumber);
        if (aNumber != bNumber)
            return aNumber;
        return aNumber ? aValue < bValue : a < b;
    });
    return keys;
}

QMap<QString, QStringList> readCache(QDateTime *lastUpdate)
{
    KNimbrelKitHttpDnsSettings cache;
    if (lastUpdate) {
        *lastUpdate =
            QDateTime::fromString(cache.value(QLatin1String(kLastUpdate)).toString(), Qt::TextDate);
    }
    QMap<QString, QStringList> cached;
    // The top-level time key is not a group, so only host groups are collected here.
    for (const QString &host : cache.childGroups()) {
        cache.beginGroup(host);
        for (const QString &key : inNumberOrder(cache.childKeys()))
            cached[host].append(cache.value(key).toString());
        cache.endGroup();
    }
    return cached;
}

void writeCache(const QMap<QString, QStringList> &answer, const QDateTime &now)
{
    KNimbrelKitHttpDnsSettings cache;
    // Old entries are removed before the new answer and its time are written, so hosts absent from
    // the answer do not linger.
    cache.remove(QString());
    cache.setValue(QLatin1String(kLastUpdate), now.toString(Qt::TextDate));
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it) {
        for (int i = 0; i < it.value().size(); ++i)
            cache.setValue(it.key() + QLatin1Char('/') + QString::number(i), it.value().at(i));
    }
}

} // namespace

KGenuineIpListMgr::Options::Options()
    : httpDnsUrl(QString::fromLatin1(endpoints::kHttpDnsService))
    , now([] { return QDateTime::currentDateTime(); })
{
    const QString root = suitefacts::installRoot();
    // With no install root, the path stays empty, and dnsaddondata::read finds no file and
    // contributes nothing.
    if (!root.isEmpty())
        dataFilePath = root + QStringLiteral("/office6/addons/kdns/cfg/gipl.dat");
}

KGenuineIpListMgr &KGenuineIpListMgr::instance()
{
    // Never deleted: the process's end takes it, after the application object is gone.
    static KGenuineIpListMgr *const list = [] {
        auto *made = new KGenuineIpListMgr(Options());
        // Its lookups and answers belong on the GUI thread, whichever thread asked first.
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *list;
}

KGenuineIpListMgr::KGenuineIpListMgr(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // The list is usable as soon as the object exists; network refreshes happen only when
    // refreshGenuineIpList is called.
    load();
}

KGenuineIpListMgr::~KGenuineIpListMgr() = default;

const QMap<QString, QStringList> &KGenuineIpListMgr::builtInTable()
{
    static const QMap<QString, QStringList> table = makeBuiltInTable();
    return table;
}

void KGenuineIpListMgr::load()
{
    // The data file is consulted only for the built-in hosts, while the cache contributes every
    // host it holds.
    const QMap<QString, QStringList> fromFile =
        dnsaddondata::read(m_options.dataFilePath, builtInTable().keys());
    const QMap<QString, QStringList> fromCache = readCache(nullptr);
    merge(builtInTable());
    merge(fromFile);
    merge(fromCache);
}

void KGenuineIpListMgr::merge(const QMap<QString, QStringList> &addresses)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = addresses.constBegin(); it != addresses.constEnd(); ++it) {
        // Empty lists are skipped, so a host with no addresses stays unknown to isKnownHost.
        // Repeated addresses are simply appended.
        if (!it.value().isEmpty())
            m_list[it.key()].append(it.value());
    }
}

void KGenuineIpListMgr::refreshGenuineIpList()
{
    QDateTime lastUpdate;
    const QMap<QString, QStringList> cached = readCache(&lastUpdate);
    // For example, a last update 25 hours ago gives an age of 90000 seconds, which exceeds the
    // one-day life and is due. An invalid time is due anyway, so its -1 age is never used.
    const qint64 age = lastUpdate.isValid() ? lastUpdate.secsTo(m_options.now()) : -1;
    // A time ahead of now cannot be when the last answer came: the clock was wrong then.
    const bool due =
        !lastUpdate.isValid() || age > kCacheLifeSeconds || age < 0 || cached.isEmpty();
    if (due) {
        for (const QString &host : builtInTable().keys()) {
            ++m_pendingLookups;
            // Each lookup is counted before it starts and its answer arrives through the slot on
            // this object's thread, so the count cannot reach zero until every answer is in.
            QHostInfo::lookupHost(host, this, SLOT(_onLookupHost(QHostInfo)));
        }
    }
    // When no refresh is due, this emits refreshFinished at once; otherwise the pending lookups
    // hold it back.
    finishWhenIdle();
}

bool KGenuineIpListMgr::isKnownHost(const QString &host) const
{
    QMutexLocker lock(&m_mutex);
    return m_list.contains(host);
}

bool KGenuineIpListMgr::isGenuineIp(const QString &host, const QString &address) const
{
    // Addresses are compared as parsed values, not as text. For example, "2001:db8:10:0::1"
    // matches the listed "2001:db8:10::1".
    const QHostAddress wanted(address);
    QMutexLocker lock(&m_mutex);
    const auto it = m_list.constFind(host);
    // An unparsable address is never genuine, even for a known host.
    if (it == m_list.constEnd() || wanted.isNull())
        return false;
    return std::any_of(it->cbegin(), it->cend(),
                       [&](const QString &genuine) { return QHostAddress(genuine) == wanted; });
}

QMap<QString, QStringList> KGenuineIpListMgr::genuineIpList() const
{
    QMutexLocker lock(&m_mutex);
    // A copy is returned so the caller can read it without holding the mutex.
    return m_list;
}

void KGenuineIpListMgr::_onLookupHost(const QHostInfo &info)
{
    // The floor at zero keeps an unexpected extra answer from driving the count negative and
    // blocking finishWhenIdle.
    m_pendingLookups = std::max(0, m_pendingLookups - 1);
    const QList<QHostAddress> found = info.addresses();
    // A failed lookup is as suspicious as a foreign address.
    const bool suspicious =
        found.isEmpty() || std::any_of(found.cbegin(), found.cend(), [&](const QHostAddress &a) {
            // The looked-up name is used as the list key, so each address is judged against the
            // same host that was asked about.
            return !isGenuineIp(info.hostName(), a.toString());
        });
    if (suspicious) {
        qCInfo(lcGenuineIps) << "lookup of" << info.hostName() << "answered" << found
                             << "; asking the HTTPDNS service";
        sendHttpDnsRequest();
    }
    finishWhenIdle();
}

void KGenuineIpListMgr::sendHttpDnsRequest()
{
    if (m_requestSent)
        return;
    // Once the flag is set, later suspicious lookups return early here, so however many lookups
    // disagree, this object sends one request.
    m_requestSent = true;
    const httpdns::SignedRequest signedRequest =
        httpdns::signRequest(builtInTable().keys(), m_options.now());
    QNetworkRequest request{QUrl(m_options.httpDnsUrl)};
    request.setRawHeader("Content-MD5", signedRequest.contentMd5);
    request.setRawHeader("Content-Type", signedRequest.contentType);
    request.setHeader(QNetworkRequest::ContentLengthHeader, signedRequest.body.size());
    request.setRawHeader("Date", signedRequest.date);
    request.setRawHeader("Authorization", signedRequest.authorization);
    request.setTransferTimeout(m_options.requestTimeoutMs);
    // The manager is made once, owned by this object, and reused; its finished signal is connected
    // only at that point, so each reply is handled exactly once.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        connect(m_network, &QNetworkAccessManager::finished, this, &KGenuineIpListMgr::_onFinished);
    }
    QNetworkReply *reply = m_network->post(request, signedRequest.body);
    // An answer that outgrows the limit is not read any further.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > httpdns::kMaxAnswerBytes)
            reply->abort();
    });
    // The flag is set after the post, and before any finished signal can run on this thread, so
    // finishWhenIdle waits for the answer.
    m_requestPending = true;
}

void KGenuineIpListMgr::_onFinished(QNetworkReply *reply)
{
    // deleteLater is used because the reply is still read below; it is freed once control returns
    // to the event loop.
    reply->deleteLater();
    m_requestPending = false;
    if (reply->error() != QNetworkReply::NoError)
        qCInfo(lcGenuineIps) << "HTTPDNS request failed:" << reply->errorString();
    else if (!takeAnswer(reply))
        qCInfo(lcGenuineIps) << "HTTPDNS answer malformed: nothing taken";
    finishWhenIdle();
}

bool KGenuineIpListMgr::takeAnswer(QNetworkReply *reply)
{
    const std::optional<QMap<QString, QStringList>> answer =
        httpdns::parseAnswer(reply->read(httpdns::kMaxAnswerBytes + 1));
    if (!answer)
        return false;
    // The cache is rewritten before the merge, so the answer and its time survive for the next
    // load. The merge appends to the current list rather than replacing it.
    writeCache(*answer, m_options.now());
    merge(*answer);
    return true;
}

void KGenuineIpListMgr::finishWhenIdle()
{
    // For example, with two lookups answered and a request still pending, this waits; it emits
    // only when _onFinished clears the flag.
    if (m_pendingLookups == 0 && !m_requestPending)
        emit refreshFinished();
}
