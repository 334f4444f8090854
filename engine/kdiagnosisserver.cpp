/*
 * Turns the manager's four signals into the listener calls the main window needs. start builds the
 * tools on first use, resets the counters and starts detection. When the manager stops after the
 * last detect, onDetectFinish resets the counters again and starts repair, and the last repair
 * finish reports the run. m_done counts the finished steps of the current phase against m_total,
 * the tool count, to give percentages; silent runs skip progress, so m_done stays zero there.
 */
#include "engine/kdiagnosisserver.h"

#include <utility>

#include "engine/idiagnosislistener.h"
#include "engine/kdiagnosismanager.h"
#include "engine/kdiagnosistoolbase.h"

KDiagnosisServer::KDiagnosisServer(IDiagnosisListener *listener, ToolFactory toolFactory,
                                   QObject *parent)
    : QObject(parent)
    , m_listener(listener)
    , m_manager(std::make_unique<KDiagnosisManager>())
    , m_toolFactory(std::move(toolFactory))
{
    connect(m_manager.get(), &KDiagnosisManager::sigDetectStart, this,
            &KDiagnosisServer::onDetectStart);
    connect(m_manager.get(), &KDiagnosisManager::sigDetectFinish, this,
            &KDiagnosisServer::onDetectFinish);
    connect(m_manager.get(), &KDiagnosisManager::sigRepairStart, this,
            &KDiagnosisServer::onRepairStart);
    connect(m_manager.get(), &KDiagnosisManager::sigRepairFinish, this,
            &KDiagnosisServer::onRepairFinish);
}

// The manager's destructor waits for the task on the worker thread.
KDiagnosisServer::~KDiagnosisServer() = default;

bool KDiagnosisServer::start(bool silent)
{
    if (m_manager->toolCount() == 0)
        buildTools();
    // Resetting the counters under a running phase would mix two runs' progress and could turn
    // a visible run into a silent one.
    if (m_manager->isRunning())
        return false;
    m_silent = silent;
    resetCounters();
    return m_manager->startDetect();
}

bool KDiagnosisServer::setRunPolicy(const KRunPolicy &policy)
{
    return m_manager->setRunPolicy(policy);
}

QVector<DiagnosisPass> KDiagnosisServer::passes() const
{
    return m_manager->passes();
}

int KDiagnosisServer::passCount() const
{
    return m_manager->passCount();
}

void KDiagnosisServer::onDetectStart(KDiagnosisType type)
{
    const int panel = static_cast<int>(panelOf(type));
    // Because a silent run leaves m_done at zero, this call is made for every detect in such a
    // run.
    if (m_done == 0 && m_listener)
        m_listener->onDiagnosisStart();
    if (panel == m_panel)
        return;
    // A change of panel closes the previous one with the problems gathered for it; m_panel 0 means
    // no panel is open yet, so the first diagnosis closes nothing.
    if (m_panel != 0 && m_listener)
        m_listener->onPanelFinished(m_panel, m_panelProblems);
    m_panel = panel;
    m_panelProblems.clear();
}

void KDiagnosisServer::onDetectFinish(KDiagnosisType type, KProblemType problem)
{
    if (!m_silent) {
        ++m_done;
        if (m_listener)
            m_listener->onDiagnosisProgress(percentOf(m_done));
    }
    if (problem != NoProblem)
        m_panelProblems.append(problem);
    // The manager keeps running until the last tool's detect has finished.
    if (m_manager->isRunning())
        return;
    // The last panel has no following diagnosis to close it, so it is reported here.
    if (!m_silent && m_listener)
        m_listener->onPanelFinished(static_cast<int>(panelOf(type)), m_panelProblems);
    // The repair phase's percentages count from zero again.
    resetCounters();
    m_manager->startRepair();
}

void KDiagnosisServer::onRepairStart(KDiagnosisType)
{
    if (m_done == 0 && !m_silent && m_listener)
        m_listener->onRepairPhaseStart();
}

void KDiagnosisServer::onRepairFinish(KDiagnosisType, KProblemType, KRepairType)
{
    // Without a listener, nothing is counted or reported.
    if (!m_listener)
        return;
    if (!m_silent) {
        ++m_done;
        m_listener->onRepairProgress(percentOf(m_done));
    }
    if (m_manager->isRunning())
        return;
    if (m_silent)
        m_listener->onSilentRunFinished(m_manager->launchId(), m_manager->passes());
    else
        m_listener->onRunFinished(m_manager->pass(-1));
}

void KDiagnosisServer::buildTools()
{
    if (!m_toolFactory)
        return;
    for (auto &tool : m_toolFactory())
        m_manager->addTool(std::move(tool));
}

void KDiagnosisServer::resetCounters()
{
    m_done = 0;
    m_total = m_manager->toolCount();
    m_panelProblems.clear();
    m_panel = 0;
}

int KDiagnosisServer::percentOf(int steps) const
{
    if (m_total <= 0)
        return 0;
    // With 13 tools, 3 steps give 3/13 = 0.2307 times 100 = 23.07, truncated to 23; 13 or more
    // steps give 100.
    if (steps >= m_total)
        return 100;
    // Single precision on purpose: the reported steps follow its rounding. The stores through
    // volatile keep x87 builds from computing in extended precision (7 of 10 would give 69).
    volatile float fraction = static_cast<float>(steps) / static_cast<float>(m_total);
    volatile float percent = fraction * 100.0f;
    return static_cast<int>(percent);
}
