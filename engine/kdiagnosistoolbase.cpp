#include "engine/kdiagnosistoolbase.h"

KDiagnosisToolBase::KDiagnosisToolBase(QObject *parent)
    : QObject(parent)
    , m_runPolicy(runpolicy::loadRunPolicy())
{}

KDiagnosisToolBase::~KDiagnosisToolBase() = default;

void KDiagnosisToolBase::runDetect()
{
    m_lastProblem = NoProblem;
    m_lastRepair = NoMethod;
    emit sigDetectStart();
    m_lastProblem = detect();
    emit sigDetectFinish();
}

void KDiagnosisToolBase::runRepair()
{
    emit sigRepairStart();
    m_lastRepair = onlyDetect() ? NoMethod : repair();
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
