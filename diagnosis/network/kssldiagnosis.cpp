#include "diagnosis/network/kssldiagnosis.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "diagnosis/network/kendpointlist.h"
#include "engine/endpoints.h"
#include "engine/kreplywait.h"
#include "host/kelevation.h"
#include "suite/cefnetworkerror.h"

namespace {

// The browser's code for a server certificate signed by an authority it does not trust.
constexpr int kCertAuthorityInvalid = -202;

} // namespace

KSslDiagnosis::Options::Options()
    : pages(endpointList(endpoints::kHttpsProbePages))
    , isVersion6OrLater([] { return isOsVersionAtLeast(6, 0, 0); })
    , now([] { return QDateTime::currentSecsSinceEpoch(); })
{}

KSslDiagnosis::KSslDiagnosis(QObject *parent)
    : KSslDiagnosis(Options(), parent)
{}

KSslDiagnosis::KSslDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
{}

KSslDiagnosis::~KSslDiagnosis() = default;

KDiagnosisType KSslDiagnosis::type() const
{
    return SslDiagnosis;
}

KProblemType KSslDiagnosis::detect()
{
    if (probeHttpsPages())
        return NoProblem;
    const int code = readRecentCefNetworkError(m_options.now());
    // Systems older than 6.0 lack the newer root authorities, so their failures are blamed on
    // the authority whatever the browser recorded.
    if (code != kCertAuthorityInvalid && m_options.isVersion6OrLater())
        return SslProblem_ConnectError;
    return SslProblem_CertAuthorityInvalid;
}

KRepairType KSslDiagnosis::repair()
{
    if (isLastProblem(SslProblem_ConnectError))
        return SslConnectErrorMethod_ViewSolution;
    if (isLastProblem(SslProblem_CertAuthorityInvalid))
        return SslCertAuthorityInvalidMethod_ViewSolution;
    return NoMethod;
}

bool KSslDiagnosis::probeHttpsPages() const
{
    for (const QString &page : m_options.pages) {
        if (fetchPage(page))
            return true;
    }
    return false;
}

bool KSslDiagnosis::fetchPage(const QString &address) const
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(address)));
    if (!reply)
        return false;

    if (!waitForReply(reply, m_options.pageTimeoutMs))
        reply->abort();
    const bool fetched = reply->error() == QNetworkReply::NoError && !reply->readAll().isEmpty();
    reply->deleteLater();
    return fetched;
}
