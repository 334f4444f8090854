/*
 * Checks the address that the DNS hook pins for the account service host and the QR code login
 * host against the genuine address list. It repairs a foreign pin by clearing the hook's settings
 * and recording the repair for undo.
 */
#include "diagnosis/network/kdnsdiagnosis.h"

#include "diagnosis/network/kgenuineiplistmgr.h"
#include "diagnosis/network/knimbrelkithttpdnsnewsettings.h"
#include "engine/endpoints.h"
#include "engine/kdiagnosisevidence.h"
#include "engine/krepairundo.h"

KDnsDiagnosis::KDnsDiagnosis(QObject *parent)
    : KDnsDiagnosis(Options(), parent)
{}

KDnsDiagnosis::KDnsDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
{}

KDnsDiagnosis::~KDnsDiagnosis() = default;

KDiagnosisType KDnsDiagnosis::type() const
{
    return DnsDiagnosis;
}

const KGenuineIpListMgr &KDnsDiagnosis::genuineIps() const
{
    // With no list given in the options, the process-wide list is used. Its contents come from
    // what it loaded when built, plus any refresh that has finished.
    return m_options.genuineIps ? *m_options.genuineIps : KGenuineIpListMgr::instance();
}

KProblemType KDnsDiagnosis::detect()
{
    // The hosts are checked in this order, and the first foreign pin ends the detection.
    const QString hosts[] = {QString::fromLatin1(endpoints::kAccountServiceHost),
                             QString::fromLatin1(endpoints::kQrCodeLoginHost)};
    const KGenuineIpListMgr &list = genuineIps();
    KNimbrelKitHttpDnsNewSettings hook;
    QStringList unjudged;
    for (const QString &host : hosts) {
        const QString bestIp = hook.value(host + QStringLiteral("/bestIp")).toString();
        // A host with no pinned address has nothing to judge and is skipped without a note.
        if (bestIp.isEmpty())
            continue;
        // A pin for a host that the list does not know is neither accepted nor reported as a
        // problem; it is only noted as unmeasured once the loop ends.
        if (!list.isKnownHost(host)) {
            unjudged.append(host);
            continue;
        }
        if (!list.isGenuineIp(host, bestIp)) {
            evidence::fact(QStringLiteral("decided_by"),
                           QStringLiteral("pinned address %1 of %2 is not a genuine one (setting "
                                          "%2/bestIp)")
                               .arg(bestIp, host));
            // Returning here skips the remaining hosts and the unmeasured note.
            return DnsProblem_DnsRegeditAbnormal;
        }
    }
    if (!unjudged.isEmpty())
        evidence::notMeasured(QStringLiteral("no genuine address list to judge the pinned "
                                             "address of ") +
                              unjudged.join(QStringLiteral(", ")));
    return NoProblem;
}

KRepairType KDnsDiagnosis::repair()
{
    // This problem is not cleared automatically; the user gets the manual reset advice.
    if (isLastProblem(DnsProblem_DnsAbnormal))
        return DnsMethod_Manual_Reset;
    if (!isLastProblem(DnsProblem_DnsRegeditAbnormal))
        return NoMethod;
    KNimbrelKitHttpDnsNewSettings hook;
    // The empty key clears every pinned entry for every host, not only the foreign one.
    hook.remove(QString());
    // Pinned addresses that could not be cleared are still there for the user to reset.
    return repairundo::commitRepair(DnsMethod_ResetDnsRegedit, {&hook}) ? DnsMethod_ResetDnsRegedit
                                                                        : DnsMethod_Manual_Reset;
}
