/*
 * Compares problem records field by field and maps each diagnosis type to the main-window panel
 * that shows it. registerDiagnosisMetaTypes registers the engine's value types with Qt's meta-type
 * system once per process.
 */
#include "engine/problemrecord.h"

bool operator==(const ProblemRecord &left, const ProblemRecord &right)
{
    return left.type == right.type && left.problem == right.problem && left.repair == right.repair;
}

bool operator!=(const ProblemRecord &left, const ProblemRecord &right)
{
    return !(left == right);
}

DiagnosisPanel panelOf(KDiagnosisType type)
{
    // Every enumerator is listed and there is no default, so NoDiagnosis and any value outside the
    // enum fall through to NoPanel.
    switch (type) {
    case LocalNetworkDiagnosis:
        return DiagnosisPanel::LocalNetwork;
    case OrvoNetworkDiagnosis:
    case DnsDiagnosis:
    case SslDiagnosis:
    case ProtocolPolicyDiagnosis:
        return DiagnosisPanel::OrvoNetwork;
    case SecuritySoftwareDiagnosis:
    case SystemTimeDiagnosis:
    case FireWallDiagnosis:
        return DiagnosisPanel::SystemEnvironment;
    case ProxyDiagnosis:
    case CloudServiceDiagnosis:
    case CertificateDiagnosis:
    case OrvoEnvironmentDiagnosis:
    case PluginDiagnosis:
        return DiagnosisPanel::OrvoEnvironment;
    case NoDiagnosis:
        break;
    }
    return DiagnosisPanel::NoPanel;
}

void registerDiagnosisMetaTypes()
{
    // A function-local static initialised by a lambda runs the registrations once, and C++11 makes
    // that initialisation thread-safe for concurrent first calls.
    static const bool registered = [] {
        qRegisterMetaType<KDiagnosisType>("KDiagnosisType");
        qRegisterMetaType<KProblemType>("KProblemType");
        qRegisterMetaType<KRepairType>("KRepairType");
        qRegisterMetaType<ProblemRecord>("ProblemRecord");
        qRegisterMetaType<DiagnosisPass>("DiagnosisPass");
        // The container types are registered under their spelled names so queued signals declared
        // with those names resolve.
        qRegisterMetaType<QVector<DiagnosisPass>>("QVector<DiagnosisPass>");
        qRegisterMetaType<QVector<KProblemType>>("QVector<KProblemType>");
        return true;
    }();
    Q_UNUSED(registered)
}
