#pragma once

#include <memory>
#include <vector>

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QObject>

#include "config/krunpolicy.h"
#include "engine/kdiagnosisserver.h"
#include "engine/kdiagnosistypes.h"

class KDiagnosisManager;
class KDiagnosisToolBase;

// One diagnosis pass without a window, for scripts and support staff: every detect in order,
// then the repair phase as the run policy allows, and a machine-readable account of it. The
// engine reports its detail events as in any run. Needs an application object for its event
// loop but no display.
class KReportRun : public QObject
{
    Q_OBJECT
public:
    // The process exit codes of the report mode.
    enum ExitCode
    {
        NoProblemFound = 0,
        ProblemFound = 1,
        NoPass = 2,      // no diagnosis could run
        WriteFailed = 3, // the account could not be written to standard output
    };

    using ToolFactory = KDiagnosisServer::ToolFactory;

    // `policy` is merged over the engine's own Config.ini policy, into every tool.
    KReportRun(ToolFactory toolFactory, const KRunPolicy &policy, QObject *parent = nullptr);
    ~KReportRun() override;

    // Runs the pass to its end in a local event loop and answers the exit code. Once per object.
    int run();

    // The account of the run: format, versions, identifiers, times (ISO 8601, UTC), the
    // process's facts, the log file, one entry per diagnosis in detect order with what it
    // checked, and the root causes with their consequences.
    QJsonObject report() const;

private slots:
    void onDetectFinish(KDiagnosisType type, KProblemType problem);
    void onRepairFinish(KDiagnosisType type, KProblemType problem, KRepairType repair);

private:
    // Written on the worker thread while a step runs, read on this thread once the run is over.
    struct StepTimes
    {
        QElapsedTimer detect;
        qint64 detectMs = -1;
        QElapsedTimer repair;
        qint64 repairMs = -1;
    };

    int addTools();
    void timeSteps(KDiagnosisToolBase *tool, StepTimes *times);
    bool foundProblem() const;
    QJsonObject entry(std::size_t position) const;
    // Marks consequences and their root causes in `entries` and answers the root causes.
    QJsonArray linkCauses(QJsonArray &entries) const;

    ToolFactory m_toolFactory;
    KRunPolicy m_policy;
    std::unique_ptr<KDiagnosisManager> m_manager;
    std::vector<std::shared_ptr<KDiagnosisToolBase>> m_tools; // detect order
    std::vector<std::unique_ptr<StepTimes>> m_times;          // one per tool
    QEventLoop m_loop;
    QDateTime m_startTime;
    QDateTime m_endTime;
    int m_exitCode = NoPass;
};
