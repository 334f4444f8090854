/*
 * Sequences the tools on a one-thread pool and keeps the record of every pass. startDetect opens a
 * new pass and queues the first tool's detect. Each tool signal reaches a slot here as a queued
 * call on the GUI thread, where advance moves m_index by one and queues the next tool's step, or
 * calls stop once the list is run through. startRepair walks the list from the last tool back to
 * the first, and each repair finish appends one ProblemRecord to the newest pass and sends a
 * detail telemetry event. While a phase runs, m_index names the tool whose step is running.
 */
#include "engine/kdiagnosismanager.h"

#include <algorithm>
#include <utility>

#include <QLoggingCategory>
#include <QThread>
#include <QUuid>

#include "engine/kdiagnosistoolbase.h"
#include "engine/kdiagnosistranslate.h"
#include "telemetry/ktelemetrycatalogue.h"
#include "telemetry/ktelemetryevent.h"

namespace {

Q_LOGGING_CATEGORY(lcManager, "nimbrel.engine.manager")

void sleepOnWorker(int milliseconds)
{
    // A zero length returns at once; startStep has already clamped negative speeds to zero.
    if (milliseconds > 0)
        QThread::msleep(static_cast<unsigned long>(milliseconds));
}

} // namespace

KDiagnosisManager::KDiagnosisManager(QObject *parent)
    : KDiagnosisManager(sleepOnWorker, parent)
{}

// A null pause function falls back to sleeping on the worker, so a queued task always has a
// function to call.
KDiagnosisManager::KDiagnosisManager(PauseFunction pause, QObject *parent)
    : QObject(parent)
    , m_runPolicy(runpolicy::loadRunPolicy())
    , m_pause(pause ? std::move(pause) : PauseFunction(sleepOnWorker))
{
    registerDiagnosisMetaTypes();
    // One thread runs one task at a time, so steps never overlap and run in the order they were
    // queued.
    m_pool.setMaxThreadCount(1);
}

KDiagnosisManager::~KDiagnosisManager()
{
    m_continueRun = false;
    // A task queued behind the running one must not start once the manager is going away.
    m_pool.clear();
    // Waits for the task already on the worker, which holds a raw pointer to one of the tools.
    m_pool.waitForDone(-1);
}

bool KDiagnosisManager::addTool(std::shared_ptr<KDiagnosisToolBase> tool)
{
    if (!tool || m_running)
        return false;
    KDiagnosisToolBase *raw = tool.get();
    connect(raw, &KDiagnosisToolBase::sigDetectStart, this, &KDiagnosisManager::onDetectStart);
    connect(raw, &KDiagnosisToolBase::sigDetectFinish, this, &KDiagnosisManager::onDetectFinish);
    connect(raw, &KDiagnosisToolBase::sigRepairStart, this, &KDiagnosisManager::onRepairStart);
    connect(raw, &KDiagnosisToolBase::sigRepairFinish, this, &KDiagnosisManager::onRepairFinish);
    // A tool added later still gets the manager's current policy merged into its own.
    raw->setRunPolicy(m_runPolicy);
    m_tools.push_back(std::move(tool));
    return true;
}

bool KDiagnosisManager::startDetect()
{
    if (m_running || m_tools.empty())
        return false;
    m_running = m_continueRun = true;
    m_index = 0;
    m_diagnosisId = QUuid::createUuid().toString();
    // Each pass gets a fresh identifier; the launch identifier is taken from the first pass and
    // then kept.
    if (m_launchId.isEmpty())
        m_launchId = m_diagnosisId;
    // This empty pass is the one the following repair phase fills.
    m_passes.append(DiagnosisPass());
    qCDebug(lcManager) << "pass" << m_diagnosisId << "detects first:"
                       << KDiagnosisTranslate::instance().diagnosisName(m_tools.front()->type());
    // The first step of a phase is queued without a pause; each step queued by advance pauses
    // after it runs.
    startStep(m_tools.front().get(), &KDiagnosisToolBase::runDetect, false);
    return true;
}

bool KDiagnosisManager::startRepair()
{
    // Repair records belong to the pass that a detect phase opened.
    if (m_running || m_tools.empty() || m_passes.isEmpty())
        return false;
    m_running = m_continueRun = true;
    m_index = static_cast<int>(m_tools.size()) - 1;
    startStep(m_tools.back().get(), &KDiagnosisToolBase::runRepair, false);
    return true;
}

bool KDiagnosisManager::isRunning() const
{
    return m_running;
}

int KDiagnosisManager::toolCount() const
{
    return static_cast<int>(m_tools.size());
}

DiagnosisPass KDiagnosisManager::pass(int position) const
{
    // With three passes, -1 becomes 2; any other position outside 0..2 gives an empty pass.
    if (position == -1)
        position = m_passes.size() - 1;
    if (position < 0 || position >= m_passes.size())
        return DiagnosisPass();
    return m_passes.at(position);
}

QVector<DiagnosisPass> KDiagnosisManager::passes() const
{
    return m_passes;
}

int KDiagnosisManager::passCount() const
{
    return m_passes.size();
}

QString KDiagnosisManager::launchId() const
{
    return m_launchId;
}

QString KDiagnosisManager::diagnosisId() const
{
    return m_diagnosisId;
}

const KRunPolicy &KDiagnosisManager::runPolicy() const
{
    return m_runPolicy;
}

bool KDiagnosisManager::setRunPolicy(const KRunPolicy &policy)
{
    if (m_running)
        return false;
    // The partial policy, not the merged map, goes to each tool, which merges it into its own map.
    runpolicy::mergeRunPolicy(m_runPolicy, policy);
    for (const auto &tool : m_tools)
        tool->setRunPolicy(policy);
    return true;
}

QHash<QString, QString> KDiagnosisManager::detailEventFields(const ProblemRecord &record) const
{
    using telemetry::Field;
    using telemetry::fieldKey;
    const KDiagnosisTranslate &names = KDiagnosisTranslate::instance();
    QHash<QString, QString> fields;
    fields.insert(fieldKey(Field::LaunchId), m_launchId);
    fields.insert(fieldKey(Field::DiagnosisId), m_diagnosisId);
    fields.insert(fieldKey(Field::DiagnosisVersion), telemetry::diagnosisVersion());
    fields.insert(fieldKey(Field::Count), QString::number(m_passes.size()));
    telemetry::addLaunchFields(fields);
    fields.insert(fieldKey(Field::Type), names.diagnosisName(record.type));
    fields.insert(fieldKey(Field::Problem), names.problemName(record.problem));
    fields.insert(fieldKey(Field::Repair), names.repairName(record.repair));
    telemetry::addLoginTrio(fields);
    return fields;
}

void KDiagnosisManager::onDetectStart()
{
    if (hasToolAt(m_index))
        emit sigDetectStart(m_tools[m_index]->type());
}

void KDiagnosisManager::onDetectFinish()
{
    if (!hasToolAt(m_index))
        return;
    // stop runs inside advance before the signal goes out, so after the last tool a listener
    // already sees isRunning() as false.
    const KDiagnosisToolBase *finished = advance(+1, &KDiagnosisToolBase::runDetect);
    emit sigDetectFinish(finished->type(), finished->lastProblem());
}

void KDiagnosisManager::onRepairStart()
{
    if (hasToolAt(m_index))
        emit sigRepairStart(m_tools[m_index]->type());
}

void KDiagnosisManager::onRepairFinish()
{
    if (!hasToolAt(m_index))
        return;
    const KDiagnosisToolBase *finished = advance(-1, &KDiagnosisToolBase::runRepair);
    const ProblemRecord record{finished->type(), finished->lastProblem(), finished->lastRepair()};
    // startRepair refuses to run without a pass, so last() always has one here.
    m_passes.last().append(record);
    // Taken before the signal: a listener may start the next pass from it, which would give
    // this record the next pass's identifier and count.
    const QHash<QString, QString> fields = detailEventFields(record);
    emit sigRepairFinish(record.type, record.problem, record.repair);
    sendTelemetryEvent(telemetry::eventName(telemetry::Event::DiagnosisDetail), fields, 0, 0, 0, 0);
}

const KDiagnosisToolBase *KDiagnosisManager::advance(int direction,
                                                     void (KDiagnosisToolBase::*step)())
{
    // Read before m_index moves, since afterwards it names the next tool or has been reset to 0.
    const KDiagnosisToolBase *finished = m_tools[m_index].get();
    m_index += direction;
    if (m_continueRun && hasToolAt(m_index))
        startStep(m_tools[m_index].get(), step, true);
    else
        stop();
    return finished;
}

bool KDiagnosisManager::hasToolAt(int position) const
{
    return position >= 0 && position < static_cast<int>(m_tools.size());
}

void KDiagnosisManager::startStep(KDiagnosisToolBase *tool, void (KDiagnosisToolBase::*step)(),
                                  bool pauseAfter)
{
    // The pause length is fixed when the task is queued, so the worker never reads the map.
    const int pause = pauseAfter ? std::max(0, runpolicy::speedValue(m_runPolicy)) : 0;
    const PauseFunction pauseFunction = m_pause;
    // The task carries copies of the pause function and length, so while it runs it reads no
    // member of the manager.
    m_pool.start([tool, step, pauseAfter, pause, pauseFunction] {
        (tool->*step)();
        if (pauseAfter)
            pauseFunction(pause);
    });
}

void KDiagnosisManager::stop()
{
    m_index = 0;
    m_running = m_continueRun = false;
}
