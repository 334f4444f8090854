#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include "config/krunpolicy.h"
#include "engine/kdiagnosistypes.h"
#include "engine/kthreadpool.h"
#include "engine/problemrecord.h"

class KDiagnosisToolBase;

// Runs the tools one at a time on its single worker thread: every detect in list order, then
// every repair in reverse order, and records one ProblemRecord per tool and pass. All public
// operations and slots belong to the GUI thread.
class KDiagnosisManager : public QObject
{
    Q_OBJECT
public:
    // The pause between tasks, in milliseconds, called on the worker thread.
    using PauseFunction = std::function<void(int)>;

    explicit KDiagnosisManager(QObject *parent = nullptr);
    explicit KDiagnosisManager(PauseFunction pause, QObject *parent = nullptr);
    ~KDiagnosisManager() override;

    // Refused (false) for a null tool and while a phase runs.
    bool addTool(std::shared_ptr<KDiagnosisToolBase> tool);
    bool startDetect();
    bool startRepair();

    bool isRunning() const;
    int toolCount() const;
    // -1 is the last pass; an empty pass when there is none at that position.
    DiagnosisPass pass(int position) const;
    QVector<DiagnosisPass> passes() const;
    int passCount() const;
    QString launchId() const;
    QString diagnosisId() const;

    const KRunPolicy &runPolicy() const;
    // Merges into the manager's map and into every tool's. Refused (false) while a run is under
    // way: the tools read their maps on the worker thread without a lock.
    bool setRunPolicy(const KRunPolicy &policy);

    // The fields of "login_diagnosistool_diagnosisdetail" for a record of the current pass.
    QHash<QString, QString> detailEventFields(const ProblemRecord &record) const;

signals:
    void sigDetectStart(KDiagnosisType type);
    void sigDetectFinish(KDiagnosisType type, KProblemType problem);
    void sigRepairStart(KDiagnosisType type);
    void sigRepairFinish(KDiagnosisType type, KProblemType problem, KRepairType repair);

private slots:
    void onDetectStart();
    void onDetectFinish();
    void onRepairStart();
    void onRepairFinish();

private:
    // Moves past the finished tool and queues `step` of the next one, or ends the phase;
    // answers the finished tool.
    const KDiagnosisToolBase *advance(int direction, void (KDiagnosisToolBase::*step)());
    bool hasToolAt(int position) const;
    void startStep(KDiagnosisToolBase *tool, void (KDiagnosisToolBase::*step)(), bool pauseAfter);
    void stop();

    bool m_running = false;
    bool m_continueRun = false;
    int m_index = 0;
    QString m_launchId;
    QString m_diagnosisId;
    std::vector<std::shared_ptr<KDiagnosisToolBase>> m_tools;
    // Declared after the tools, so it is gone (and its thread idle) before any tool is deleted.
    util::KThreadPool m_pool;
    QVector<DiagnosisPass> m_passes;
    KRunPolicy m_runPolicy;
    PauseFunction m_pause;
};
