#include "diagnosis/network/kssldiagnosis.h"

#include <QDateTime>

#include "diagnosis/network/kendpointlist.h"
#include "engine/endpoints.h"
#include "engine/kdiagnosisevidence.h"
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
    evidence::fact(QStringLiteral("recent_browser_error"), code);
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
        if (fetchesPage(page, m_options.pageTimeoutMs))
            return true;
    }
    return false;
}
