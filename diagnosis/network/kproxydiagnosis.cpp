/*
 * Diagnoses which way out to the internet works by probing the login proxy, the system proxy and a
 * direct connection, then repairs by rewriting the login proxy. detect reads both stored proxies,
 * builds the direct record and probes each one through fetchSite over the configured sites. It
 * records the three results as evidence and hands the stored records to decide. repair reads the
 * last problem and the reachable flags that the last detect left in the members, so it depends on
 * detect having run first on the same object. Every probe blocks for up to siteTimeoutMs per site.
 */
#include "diagnosis/network/kproxydiagnosis.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "diagnosis/network/kendpointlist.h"
#include "engine/endpoints.h"
#include "engine/kdiagnosisevidence.h"
#include "engine/kreplywait.h"

namespace {

// Enabled so that probeThroughProxy does not skip it. Host and port stay empty, which is allowed
// only because the direct type bypasses the host check. repair also writes this record, and
// storedType turns it into the switched-off login proxy.
ProxyRecord directRecord()
{
    ProxyRecord record;
    record.type = ProxyRecord::Direct;
    record.enabled = true;
    return record;
}

QNetworkProxy networkProxy(const ProxyRecord &record)
{
    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    // Login and system proxies are both HTTP proxies. Any other type value, Direct included, falls
    // through to NoProxy, and then host and credentials are ignored.
    if (record.type == ProxyRecord::System || record.type == ProxyRecord::Login)
        type = QNetworkProxy::HttpProxy;
    else if (record.type == ProxyRecord::Socks5)
        type = QNetworkProxy::Socks5Proxy;
    if (type == QNetworkProxy::NoProxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(type, QString::fromUtf8(record.host), record.port,
                         QString::fromUtf8(record.user), QString::fromUtf8(record.password));
}

QString recordName(const ProxyRecord &record)
{
    switch (record.type) {
    case ProxyRecord::Direct:
        return QStringLiteral("no proxy");
    case ProxyRecord::System:
        return QStringLiteral("system proxy");
    case ProxyRecord::Login:
        return QStringLiteral("login proxy");
    // The default branch labels Socks5 and also any type value not listed above.
    default:
        return QStringLiteral("SOCKS5 proxy");
    }
}

// What the report shows of a proxy: never its user or password.
QJsonObject describe(const ProxyRecord &record)
{
    QJsonObject json{{QStringLiteral("enabled"), record.enabled},
                     {QStringLiteral("reachable"), record.reachable}};
    // The direct record has no host, so it reports only the enabled and reachable flags.
    if (record.type != ProxyRecord::Direct) {
        json.insert(QStringLiteral("kind"), recordName(record));
        json.insert(QStringLiteral("host"), QString::fromUtf8(record.host));
        json.insert(QStringLiteral("port"), record.port);
    }
    return json;
}

} // namespace

KProxyDiagnosis::Options::Options()
    : sites(endpointList(endpoints::kProxyProbeSites))
{}

KProxyDiagnosis::KProxyDiagnosis(QObject *parent)
    : KProxyDiagnosis(Options(), parent)
{}

KProxyDiagnosis::KProxyDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
{}

KProxyDiagnosis::~KProxyDiagnosis() = default;

KDiagnosisType KProxyDiagnosis::type() const
{
    return ProxyDiagnosis;
}

KProblemType KProxyDiagnosis::detect()
{
    // All three probes finish before any evidence is written, so describe includes reachability.
    // Each record can take sites × siteTimeoutMs; with two sites and the default 5000 ms that is
    // up to 10 s per record, 30 s in all.
    m_loginProxy = proxystore::readLoginProxy();
    m_systemProxy = proxystore::readSystemProxy();
    m_direct = directRecord();
    m_loginProxy.reachable = probeThroughProxy(m_loginProxy);
    m_systemProxy.reachable = probeThroughProxy(m_systemProxy);
    m_direct.reachable = probeThroughProxy(m_direct);
    evidence::fact(QStringLiteral("login_proxy"), describe(m_loginProxy));
    evidence::fact(QStringLiteral("system_proxy"), describe(m_systemProxy));
    evidence::fact(QStringLiteral("direct"), describe(m_direct));
    return decide();
}

// The login switch picks the branch. When login is on and reachable, or login is off and direct
// works, the result is NoProblem. When login is on but another way works, the login proxy is
// blamed. When login is off and only the system proxy works, the result is IEProxyOnly. When
// nothing works, the outcome depends on the auto-config script.
KProblemType KProxyDiagnosis::decide() const
{
    if (m_loginProxy.enabled) {
        if (m_loginProxy.reachable)
            return NoProblem;
        if (m_systemProxy.reachable || m_direct.reachable)
            return ProxyProblem_LoginProxyInvalid;
    } else {
        if (m_direct.reachable)
            return NoProblem;
        if (m_systemProxy.reachable)
            return ProxyProblem_IEProxyOnly;
    }
    // This is reached only when no branch above returned, so the auto_config_url fact appears only
    // then. Example: login off, direct and system both fail, script address set gives
    // ProxyProblem_AutoConfigURL.
    const bool autoConfig = proxystore::readAutoConfigUrl();
    evidence::fact(QStringLiteral("auto_config_url"), autoConfig);
    return autoConfig ? ProxyProblem_AutoConfigURL : NoProblem;
}

// Only the LoginProxyInvalid and IEProxyOnly outcomes reach the rewrite below. They use the
// reachable flags from the last detect, not a fresh probe.
KRepairType KProxyDiagnosis::repair()
{
    if (isLastProblem(ProxyProblem_AutoConfigURL))
        return ProxyMethod_Manual_CheckProxy;
    if (isLastProblem(NoProblem))
        return NoMethod;
    // The system proxy is preferred: it is what the user's other programs go through.
    if (m_systemProxy.reachable) {
        // A failed store write turns into the customer-service method, not a retry.
        return proxystore::writeLoginProxy(m_systemProxy, ProxyMethod_SetIEProxy)
                   ? ProxyMethod_SetIEProxy
                   : CertificateProblem_ContactCustomerService;
    }
    if (m_direct.reachable) {
        // Writing the direct record stores type 0, which readLoginProxy reads back as switched
        // off.
        return proxystore::writeLoginProxy(directRecord(), ProxyMethod_ClearLoginProxy)
                   ? ProxyMethod_ClearLoginProxy
                   : CertificateProblem_ContactCustomerService;
    }
    return CertificateProblem_ContactCustomerService;
}

bool KProxyDiagnosis::probeThroughProxy(const ProxyRecord &record) const
{
    // A record that is not enabled sends no request at all.
    if (!record.enabled)
        return false;
    // A proxy without host or port cannot be asked; it counts as not reachable.
    if (record.type != ProxyRecord::Direct && (record.host.isEmpty() || record.port == 0))
        return false;
    // Sites are tried in order, stopping at the first success. An empty list gives false.
    for (const QString &site : m_options.sites) {
        if (fetchSite(site, record))
            return true;
    }
    return false;
}

bool KProxyDiagnosis::fetchSite(const QString &address, const ProxyRecord &record) const
{
    QElapsedTimer elapsed;
    elapsed.start();
    const QUrl url(address);
    // A fresh manager for each site keeps one record's proxy setting from applying to another
    // request.
    QNetworkAccessManager manager;
    manager.setProxy(networkProxy(record));
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    if (!reply)
        return false;
    // A reply still running at the time-out counts with what has arrived so far; it goes
    // with its manager.
    const bool inTime = waitForReply(reply, m_options.siteTimeoutMs);
    // A reply only counts when it has no error and a non-empty body. An empty 200 response counts
    // as a failure.
    const bool fetched = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
    // The label reads like "http via system proxy". It is flagged as a time-out only when the wait
    // ran out and nothing usable arrived.
    recordFetch(url.scheme() + QStringLiteral(" via ") + recordName(record), url, *reply, fetched,
                !inTime && !fetched, elapsed.elapsed());
    return fetched;
}
