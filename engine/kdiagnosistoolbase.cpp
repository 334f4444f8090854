/*
 * Wraps each diagnosis's virtual detect and repair in the bookkeeping the manager relies on. Each
 * run resets the stored result, installs the matching evidence as the thread's current one while
 * the virtual step runs, and brackets the step with a start signal and a finish signal.
 */
#include "engine/kdiagnosistoolbase.h"

KDiagnosisToolBase::KDiagnosisToolBase(QObject *parent)
    : QObject(parent)
    , m_runPolicy(runpolicy::loadRunPolicy())
{}

KDiagnosisToolBase::~KDiagnosisToolBase() = default;

void KDiagnosisToolBase::runDetect()
{
    // A new detect clears both results and both evidence objects, so nothing from an earlier
    // pass's repair survives into this one.
    m_lastProblem = NoProblem;
    m_lastRepair = NoMethod;
    m_detectEvidence.clear();
    m_repairEvidence.clear();
    emit sigDetectStart();
    {
        const KDiagnosisEvidence::Scope scope(&m_detectEvidence);
        m_lastProblem = detect();
    }
    emit sigDetectFinish();
}

void KDiagnosisToolBase::runRepair()
{
    m_repairEvidence.clear();
    emit sigRepairStart();
    // With only-detect set, repair is never called, but both signals still go out, so the manager
    // still advances and records NoMethod.
    if (onlyDetect()) {
        m_lastRepair = NoMethod;
    } else {
        const KDiagnosisEvidence::Scope scope(&m_repairEvidence);
        m_lastRepair = repair();
    }
    emit sigRepairFinish();
}

KProblemType KDiagnosisToolBase::lastProblem() const
{
    return m_lastProblem;
}

KRepairType KDiagnosisToolBase::lastRepair() const
{
    return m_lastRepair;
}

bool KDiagnosisToolBase::isLastProblem(KProblemType problem) const
{
    return m_lastProblem == problem;
}

const KDiagnosisEvidence &KDiagnosisToolBase::detectEvidence() const
{
    return m_detectEvidence;
}

const KDiagnosisEvidence &KDiagnosisToolBase::repairEvidence() const
{
    return m_repairEvidence;
}

const KRunPolicy &KDiagnosisToolBase::runPolicy() const
{
    return m_runPolicy;
}

void KDiagnosisToolBase::setRunPolicy(const KRunPolicy &policy)
{
    runpolicy::mergeRunPolicy(m_runPolicy, policy);
}

bool KDiagnosisToolBase::onlyDetect() const
{
    return runpolicy::onlyDetect(m_runPolicy);
}

int KDiagnosisToolBase::speedValue() const
{
    return runpolicy::speedValue(m_runPolicy);
}

bool KDiagnosisToolBase::certificateRepairAllowed() const
{
    return runpolicy::certificateRepairAllowed(m_runPolicy);
}
