#include "diagnosis/network/kdnsdiagnosis.h"

#include "diagnosis/network/kgenuineiplistmgr.h"
#include "diagnosis/network/knimbrelkithttpdnsnewsettings.h"
#include "engine/endpoints.h"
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
    return m_options.genuineIps ? *m_options.genuineIps : KGenuineIpListMgr::instance();
}

KProblemType KDnsDiagnosis::detect()
{
    const QString hosts[] = {QString::fromLatin1(endpoints::kAccountServiceHost),
                             QString::fromLatin1(endpoints::kQrCodeLoginHost)};
    const KGenuineIpListMgr &list = genuineIps();
    KNimbrelKitHttpDnsNewSettings hook;
    for (const QString &host : hosts) {
        if (!list.isKnownHost(host))
            continue;
        const QString bestIp = hook.value(host + QStringLiteral("/bestIp")).toString();
        if (!bestIp.isEmpty() && !list.isGenuineIp(host, bestIp))
            return DnsProblem_DnsRegeditAbnormal;
    }
    return NoProblem;
}

KRepairType KDnsDiagnosis::repair()
{
    if (isLastProblem(DnsProblem_DnsAbnormal))
        return DnsMethod_Manual_Reset;
    if (!isLastProblem(DnsProblem_DnsRegeditAbnormal))
        return NoMethod;
    KNimbrelKitHttpDnsNewSettings hook;
    hook.remove(QString());
    // Pinned addresses that could not be cleared are still there for the user to reset.
    return repairundo::commitRepair(DnsMethod_ResetDnsRegedit, {&hook}) ? DnsMethod_ResetDnsRegedit
                                                                        : DnsMethod_Manual_Reset;
}
