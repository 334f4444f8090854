/*
 * Keeps a cached feedback configuration up to date and turns it into feedback links.
 * refreshFeedbackConfig() decides from the cache's "lastupdate" and "ttl" whether to download.
 * onFinished() parses the reply, and store() rewrites the cache when the version is newer.
 * buildFeedbackLink() reads the cached entries once through loadEntries(), picks a base address
 * and a detail from the entries of the given problems, and appends linkParameters(), which uses
 * the identity fixed at construction and the unit ids set later. The flags m_current and
 * m_entriesLoaded are shared by these paths for the object's whole life.
 */
#include "services/feedback/kfeedbackconfigmgr.h"

#include <algorithm>

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "engine/endpoints.h"
#include "engine/kdiagnosistranslate.h"
#include "services/feedback/knimbrelkitfeedbackcfgsettings.h"
#include "suite/ksuitefacts.h"
#include "telemetry/ktelemetryidentity.h"

namespace {

// One day, used when the cache holds no "ttl".
const qint64 kDefaultTtlSeconds = 86400;

// An empty or missing cached value falls back, so a cached "" for "host" still downloads from the
// built-in folder.
QString textOr(const KNimbrelKitFeedBackCfgSettings &cache, const char *key,
               const QString &fallback)
{
    const QString text = cache.value(QLatin1String(key)).toString();
    return text.isEmpty() ? fallback : text;
}

// Everything except unreserved characters is escaped: "a b|c" becomes "a%20b%7Cc".
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Each problem once: a problem left unsolved by several passes still has the same targets.
QVector<KProblemType> distinct(const QVector<KProblemType> &problems)
{
    // Keeps the order of first appearance, so problems A, B, A give A, B.
    QVector<KProblemType> once;
    for (KProblemType problem : problems) {
        if (!once.contains(problem))
            once.append(problem);
    }
    return once;
}

} // namespace

KFeedbackConfigMgr &KFeedbackConfigMgr::instance()
{
    // A function-local static: built on the first call and destroyed at program exit.
    static KFeedbackConfigMgr manager;
    return manager;
}

KFeedbackConfigMgr::Options::Options()
    : configFolder(QLatin1String(endpoints::kFeedbackConfigFolder))
    , configFileName(QLatin1String(endpoints::kFeedbackConfigFileName))
    , feedbackPage(QLatin1String(endpoints::kFeedbackPage))
{}

KFeedbackConfigMgr::KFeedbackConfigMgr(QObject *parent)
    : KFeedbackConfigMgr(Options(), parent)
{}

// The identity is taken once here, so later changes to the sign-in state or to the telemetry
// identity do not reach links built by this object.
KFeedbackConfigMgr::KFeedbackConfigMgr(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_identity(options.identity ? *options.identity : productionIdentity())
{}

KFeedbackConfigMgr::~KFeedbackConfigMgr() = default;

KFeedbackConfigMgr::Identity KFeedbackConfigMgr::productionIdentity()
{
    const bool forced = suitefacts::isForcedLogin();
    Identity identity;
    // The forced sign-in state picks both the id and the name. The names are stored already
    // percent-encoded, and linkParameters() appends them as they are.
    identity.productId = forced ? QStringLiteral("1000097") : QStringLiteral("1000001");
    identity.productName =
        forced ? QStringLiteral("%E8%B4%A6%E5%8F%B7%E7%99%BB%E5%BD%95%E8%AF%8A%E6%96%AD")
               : QStringLiteral("ORVO%e7%99%bb%e5%bd%95%e8%af%8a%e6%96%ad");
    identity.appName = QStringLiteral("nimbrel-detect");
    identity.appVersion = telemetryidentity::productVersion();
    identity.channel = telemetryidentity::distributionChannel();
    identity.hardwareId = telemetryidentity::hardwareId();
    identity.installationGuid = telemetryidentity::installationGuid();
    return identity;
}

bool KFeedbackConfigMgr::refreshFeedbackConfig()
{
    // Once a download has been stored, or the cache has been found fresh, no further check or
    // download happens in this process.
    if (m_current)
        return true;
    const KNimbrelKitFeedBackCfgSettings cache;
    const qint64 ttl = cache.value(QStringLiteral("ttl"), kDefaultTtlSeconds).toLongLong();
    // This is parsed with the same Qt::TextDate format that store() writes. A missing or
    // unreadable text gives an invalid date, which always leads to a download.
    const QDateTime last =
        QDateTime::fromString(cache.value(QStringLiteral("lastupdate")).toString(), Qt::TextDate);
    // With ttl 86400, a "lastupdate" 23 hours old (82800 s) is fresh; one 25 hours old (90000 s)
    // starts a download.
    const QDateTime now = QDateTime::currentDateTime();
    // A time stamp from the future was written under a wrong clock and proves nothing.
    if (last.isValid() && last <= now && last.secsTo(now) <= ttl) {
        m_current = true;
        return true;
    }
    // The manager is created on the first download and owned by this object. Its single finished
    // connection serves every reply.
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        connect(m_network, &QNetworkAccessManager::finished, this, &KFeedbackConfigMgr::onFinished);
    }
    // The host and file name are joined with nothing between them, so the cached "host" must carry
    // any separator itself.
    QNetworkRequest request(QUrl(textOr(cache, "host", m_options.configFolder) +
                                 textOr(cache, "filename", m_options.configFileName)));
    request.setTransferTimeout(m_options.transferTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // Aborts as soon as the bytes received or the announced total exceed kMaxSize. The aborted
    // reply finishes with an error, which onFinished() ignores.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > KFeedbackAnswer::kMaxSize || total > KFeedbackAnswer::kMaxSize)
            reply->abort();
    });
    // The download's outcome is known only in onFinished(), so true here does not mean anything
    // was fetched.
    return true;
}

void KFeedbackConfigMgr::setUnitIds(const QStringList &unitIds)
{
    m_unitIds = unitIds;
}

void KFeedbackConfigMgr::onFinished(QNetworkReply *reply)
{
    // deleteLater comes first so that every early return below still frees the reply.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    // Reading one byte past the limit keeps an oversized body too large for parse(), instead of
    // cutting it to a size that would pass.
    const auto answer = KFeedbackAnswer::parse(reply->read(KFeedbackAnswer::kMaxSize + 1));
    if (!answer)
        return;
    // Only a strictly newer version is stored. With cached 5 and answer 5, nothing is written and
    // m_current stays false, so the next refresh call downloads again.
    if (KNimbrelKitFeedBackCfgSettings().value(QStringLiteral("version"), 0).toInt() >=
        answer->version)
        return;
    store(*answer);
}

void KFeedbackConfigMgr::store(const KFeedbackAnswer &answer)
{
    const KDiagnosisTranslate &names = KDiagnosisTranslate::instance();
    KNimbrelKitFeedBackCfgSettings cache;
    // Clears the whole cache group, including any "host", "filename", "savelink" or "ttl" kept
    // there, before the entries are written under "0", "1" and so on.
    cache.remove(QString());
    for (int i = 0; i < answer.entries.size(); ++i) {
        const FeedbackEntry &entry = answer.entries.at(i);
        // Groups are named by position so that loadEntries() can restore the download order by
        // sorting them numerically.
        cache.beginGroup(QString::number(i));
        cache.setValue(QStringLiteral("type"), names.problemName(entry.problem));
        cache.setValue(QStringLiteral("level"), entry.level);
        cache.setValue(QStringLiteral("detail"), entry.detail);
        cache.setValue(QStringLiteral("ext"), entry.ext);
        cache.setValue(QStringLiteral("url"), entry.url);
        cache.endGroup();
    }
    m_current = true;
    cache.setValue(QStringLiteral("lastupdate"),
                   QDateTime::currentDateTime().toString(Qt::TextDate));
    // Without a "ttl" in the answer the key stays removed, so later freshness checks use the
    // one-day default.
    if (answer.ttl)
        cache.setValue(QStringLiteral("ttl"), *answer.ttl);
    cache.setValue(QStringLiteral("version"), answer.version);
    // An empty address leaves its key absent, and buildFeedbackLink() then falls back to
    // Options::feedbackPage.
    if (!answer.url.isEmpty())
        cache.setValue(QStringLiteral("feedbackurl"), answer.url);
    if (!answer.defaultUrl.isEmpty())
        cache.setValue(QStringLiteral("defaulturl"), answer.defaultUrl);
}

void KFeedbackConfigMgr::loadEntries()
{
    // The cache is read only for the first link. m_entries keeps that reading for the rest of the
    // object's life.
    if (m_entriesLoaded)
        return;
    m_entriesLoaded = true;
    const KDiagnosisTranslate &names = KDiagnosisTranslate::instance();
    KNimbrelKitFeedBackCfgSettings cache;
    QStringList groups = cache.childGroups();
    // Sorts by number, since text order would put "10" before "2".
    std::sort(groups.begin(), groups.end(),
              [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (const QString &group : groups) {
        cache.beginGroup(group);
        FeedbackEntry entry;
        entry.problem = names.problemByName(cache.value(QStringLiteral("type")).toString());
        entry.level = cache.value(QStringLiteral("level")).toInt();
        entry.detail = cache.value(QStringLiteral("detail")).toString();
        entry.ext = cache.value(QStringLiteral("ext")).toString();
        entry.url = cache.value(QStringLiteral("url")).toString();
        cache.endGroup();
        m_entries[entry.problem].append(entry);
    }
}

QString KFeedbackConfigMgr::buildFeedbackLink(const QVector<KProblemType> &problems,
                                              const QStringList &extra)
{
    loadEntries();
    QVector<FeedbackEntry> collected;
    // Each problem's entries are taken in the order the problems are given, and within one problem
    // in download order.
    for (KProblemType problem : distinct(problems))
        collected += m_entries.value(problem);
    // Stable, so equal levels keep that order: levels 1, 3, 1 become 3, 1, 1, with the two 1s
    // unchanged relative to each other.
    std::stable_sort(
        collected.begin(), collected.end(),
        [](const FeedbackEntry &a, const FeedbackEntry &b) { return a.level > b.level; });
    QStringList details;
    QStringList urls;
    for (const FeedbackEntry &entry : collected) {
        if (!entry.detail.isEmpty())
            details.append(entry.detail);
        if (!entry.url.isEmpty())
            urls.append(entry.url);
    }

    KNimbrelKitFeedBackCfgSettings cache;
    QString base = textOr(cache, "defaulturl", m_options.feedbackPage);
    QString detail;
    // Exactly one url among the entries makes it the base, with no detail. Otherwise exactly one
    // detail selects "feedbackurl" and carries that detail. Anything else keeps "defaulturl" with
    // no detail. Example: two urls and one detail take the second branch.
    if (urls.size() == 1) {
        base = urls.first();
    } else if (details.size() == 1) {
        base = textOr(cache, "feedbackurl", m_options.feedbackPage);
        detail = details.first();
    }
    // This happens only when both the cached address and the option are empty.
    if (base.isEmpty())
        return QString();
    QString link = base + linkParameters(extra);
    if (!detail.isEmpty()) {
        link += QStringLiteral("&detail=") + encoded(detail);
        // The finished link is saved only when "savelink" is set and a detail was appended.
        if (cache.value(QStringLiteral("savelink"), false).toBool())
            cache.setValue(QStringLiteral("feedbacklink"), link);
    }
    return link;
}

QString KFeedbackConfigMgr::linkParameters(const QStringList &extra) const
{
    // productName is appended without encoding because it is stored already encoded.
    QString query = QStringLiteral("?app_type=client") + QStringLiteral("&product_id=") +
                    encoded(m_identity.productId) + QStringLiteral("&product_name=") +
                    m_identity.productName + QStringLiteral("&app_name=") +
                    encoded(m_identity.appName) + QStringLiteral("&app_version=") +
                    encoded(m_identity.appVersion) + QStringLiteral("&app_dist=") +
                    encoded(m_identity.channel) + QStringLiteral("&app_hdid=") +
                    encoded(m_identity.hardwareId) + QStringLiteral("&app_guid=") +
                    encoded(m_identity.installationGuid) + QStringLiteral("&version=v1");
    // The list is joined with "|" before encoding, so "a" and "b" give ext=a%7Cb.
    if (!extra.isEmpty())
        query += QStringLiteral("&ext=") + encoded(extra.join(QLatin1Char('|')));
    if (!m_unitIds.isEmpty())
        query += QStringLiteral("&unit_id=") + encoded(m_unitIds.join(QLatin1Char('|')));
    return query;
}
