/*
 * Checks whether the suite's launcher and cloud service executables, in the folder above the
 * install root, carry a trusted vendor signature, and records what it finds as evidence. repair
 * acts only when the last detect found a failed verification. If repairs are allowed and the
 * settings store is usable, it writes the verification-off setting and commits it together with
 * its undo record. In every other case it sends the user to customer service.
 */
#include "diagnosis/system/kcertificatediagnosis.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "diagnosis/system/ksuitepaths.h"
#include "engine/kdiagnosisevidence.h"
#include "engine/krepairundo.h"
#include "runtime/kcommonsettings.h"
#include "suite/ksuitefacts.h"

const char *const KCertificateDiagnosis::kVerificationOffSetting =
    "kpluginrunner/disableSignatureVerify";

namespace {

// Names are matched by QDir::entryList as name filters. A file that is absent is simply not
// listed, so it is skipped rather than reported.
const QStringList &examinedExecutables()
{
    static const QStringList names = {QStringLiteral("vexlaunch.exe"),
                                      QStringLiteral("orvocloudsvr.exe")};
    return names;
}

} // namespace

KCertificateDiagnosis::KCertificateDiagnosis(QObject *parent)
    : KCertificateDiagnosis(Options(), parent)
{}

// The trust store in `options` is what detect verifies signatures against. The default constructor
// passes the system store.
KCertificateDiagnosis::KCertificateDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
{}

KCertificateDiagnosis::~KCertificateDiagnosis() = default;

KDiagnosisType KCertificateDiagnosis::type() const
{
    return CertificateDiagnosis;
}

KProblemType KCertificateDiagnosis::detect()
{
    // Without an install root there is no folder to look in: nothing can be measured.
    const QString folder = suitepaths::installRootParent(suitefacts::installRoot());
    if (folder.isEmpty()) {
        evidence::notMeasured(QStringLiteral("the suite's install root is unknown"));
        return NoProblem;
    }
    evidence::fact(QStringLiteral("folder"), QDir::toNativeSeparators(folder));
    const QDir dir(folder);
    // The first listed executable that fails verification decides the result. If none fails, or
    // none is present, the result is NoProblem.
    for (const QString &name :
         dir.entryList(examinedExecutables(), QDir::Files | QDir::NoDotAndDotDot)) {
        const QString path = QDir::toNativeSeparators(dir.filePath(name));
        // A file that is present but unsigned, signed under another name, or signed with a chain
        // outside `m_options.trust` counts as failed.
        if (QFileInfo::exists(path) && !codesigning::isSignedByVendor(path, m_options.trust)) {
            evidence::fact(QStringLiteral("decided_by"),
                           QString(QStringLiteral("no trusted vendor signature: ") + path));
            return CertificateProblem_VerifyFailed;
        }
    }
    return NoProblem;
}

KRepairType KCertificateDiagnosis::repair()
{
    // Any other last problem, including NoProblem, leaves nothing to repair here.
    if (!isLastProblem(CertificateProblem_VerifyFailed))
        return NoMethod;
    // When this repair is not allowed, nothing is written and the user is pointed to customer
    // service.
    if (!certificateRepairAllowed())
        return CertificateProblem_ContactCustomerService;
    tessrt::KCommonSettings settings;
    // A settings store that reports an error is not written to, so verification stays on.
    if (settings.status() != QSettings::NoError)
        return CertificateProblem_ContactCustomerService;
    // This is only set in memory here. commitRepair decides whether it reaches the store.
    settings.setValue(QLatin1String(kVerificationOffSetting), 1);
    // Written together with its undo record; a write that did not reach the store has switched
    // nothing off.
    return repairundo::commitRepair(CertificateMethod_CloseCertificateVerify, {&settings})
               ? CertificateMethod_CloseCertificateVerify
               : CertificateProblem_ContactCustomerService;
}
