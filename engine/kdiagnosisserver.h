#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QVector>

#include "config/krunpolicy.h"
#include "engine/kdiagnosistypes.h"
#include "engine/problemrecord.h"

class IDiagnosisListener;
class KDiagnosisManager;
class KDiagnosisToolBase;

// Drives the manager for the main window: builds the tool list once, counts progress, groups
// the diagnoses into the status panels and reports through IDiagnosisListener. GUI thread only.
class KDiagnosisServer : public QObject
{
    Q_OBJECT
public:
    // Builds the diagnoses in their fixed order; called once, by the first start.
    using ToolFactory = std::function<std::vector<std::shared_ptr<KDiagnosisToolBase>>()>;

    // The listener may be null and is not owned.
    KDiagnosisServer(IDiagnosisListener *listener, ToolFactory toolFactory,
                     QObject *parent = nullptr);
    ~KDiagnosisServer() override;

    // False when no tool exists or a run is under way; a refused start leaves that run alone.
    bool start(bool silent);
    // Merged into the manager and its tools; refused (false) while a run is under way.
    bool setRunPolicy(const KRunPolicy &policy);
    QVector<DiagnosisPass> passes() const;
    int passCount() const;

private slots:
    void onDetectStart(KDiagnosisType type);
    void onDetectFinish(KDiagnosisType type, KProblemType problem);
    void onRepairStart(KDiagnosisType type);
    void onRepairFinish(KDiagnosisType type, KProblemType problem, KRepairType repair);

private:
    void buildTools();
    void resetCounters();
    int percentOf(int steps) const;

    bool m_silent = false;
    IDiagnosisListener *m_listener = nullptr;
    std::unique_ptr<KDiagnosisManager> m_manager;
    int m_panel = 0;
    QVector<KProblemType> m_panelProblems;
    int m_total = 0;
    int m_done = 0;
    ToolFactory m_toolFactory;
};
