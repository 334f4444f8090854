#pragma once

#include <QObject>

#include "config/krunpolicy.h"
#include "engine/kdiagnosisevidence.h"
#include "engine/kdiagnosistypes.h"

// The base of every diagnosis. The manager calls runDetect and runRepair on its worker thread;
// the four signals therefore reach the manager as queued calls on the GUI thread.
class KDiagnosisToolBase : public QObject
{
    Q_OBJECT
public:
    explicit KDiagnosisToolBase(QObject *parent = nullptr);
    ~KDiagnosisToolBase() override;

    // Constant per class.
    virtual KDiagnosisType type() const = 0;
    // Only proven faults are reported; a diagnosis that cannot measure answers NoProblem.
    virtual KProblemType detect() = 0;
    // May read lastProblem(); a repair that needs the user returns its manual method.
    virtual KRepairType repair() = 0;

    void runDetect();
    void runRepair();

    KProblemType lastProblem() const;
    KRepairType lastRepair() const;
    bool isLastProblem(KProblemType problem) const;

    // What the last detect and the last repair looked at; read once the step is over.
    const KDiagnosisEvidence &detectEvidence() const;
    const KDiagnosisEvidence &repairEvidence() const;

    const KRunPolicy &runPolicy() const;
    // Merges: keys of `policy` overwrite this tool's, other keys stay. Only while no run is
    // under way, because the worker thread reads the map without a lock.
    void setRunPolicy(const KRunPolicy &policy);
    bool onlyDetect() const;
    int speedValue() const;
    bool certificateRepairAllowed() const;

signals:
    void sigDetectStart();
    void sigDetectFinish();
    void sigRepairStart();
    void sigRepairFinish();

private:
    KProblemType m_lastProblem = NoProblem;
    KRepairType m_lastRepair = NoMethod;
    KDiagnosisEvidence m_detectEvidence;
    KDiagnosisEvidence m_repairEvidence;
    KRunPolicy m_runPolicy;
};
