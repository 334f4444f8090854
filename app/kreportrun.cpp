#include "app/kreportrun.h"

#include <utility>

#include <QHash>
#include <QJsonArray>

#include "engine/kdiagnosismanager.h"
#include "engine/kdiagnosistoolbase.h"
#include "engine/kdiagnosistranslate.h"
#include "engine/problemrecord.h"
#include "telemetry/ktelemetrycatalogue.h"

namespace {

const int kFormat = 1;

QString isoUtc(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

} // namespace

KReportRun::KReportRun(ToolFactory toolFactory, const KRunPolicy &policy, QObject *parent)
    : QObject(parent)
    , m_toolFactory(std::move(toolFactory))
    , m_policy(policy)
    , m_manager(std::make_unique<KDiagnosisManager>())
{
    connect(m_manager.get(), &KDiagnosisManager::sigDetectFinish, this,
            &KReportRun::onDetectFinish);
    connect(m_manager.get(), &KDiagnosisManager::sigRepairFinish, this,
            &KReportRun::onRepairFinish);
}

KReportRun::~KReportRun()
{
    // The worker may still run a step that writes into the step times.
    m_manager.reset();
}

int KReportRun::run()
{
    m_startTime = QDateTime::currentDateTimeUtc();
    m_manager->setRunPolicy(m_policy);
    if (addTools() > 0 && m_manager->startDetect()) {
        m_loop.exec();
        m_exitCode = foundProblem() ? ProblemFound : NoProblemFound;
    }
    m_endTime = QDateTime::currentDateTimeUtc();
    return m_exitCode;
}

int KReportRun::addTools()
{
    if (!m_toolFactory)
        return 0;
    for (std::shared_ptr<KDiagnosisToolBase> &tool : m_toolFactory()) {
        if (!tool)
            continue;
        auto times = std::make_unique<StepTimes>();
        // Before the manager connects: the times are then written before the manager's queued
        // call is posted, so they are complete when this thread hears of the step's end.
        timeSteps(tool.get(), times.get());
        if (!m_manager->addTool(tool)) {
            tool->disconnect(this);
            continue;
        }
        m_tools.push_back(std::move(tool));
        m_times.push_back(std::move(times));
    }
    return static_cast<int>(m_tools.size());
}

void KReportRun::timeSteps(KDiagnosisToolBase *tool, StepTimes *times)
{
    connect(
        tool, &KDiagnosisToolBase::sigDetectStart, this, [times] { times->detect.start(); },
        Qt::DirectConnection);
    connect(
        tool, &KDiagnosisToolBase::sigDetectFinish, this,
        [times] { times->detectMs = times->detect.elapsed(); }, Qt::DirectConnection);
    connect(
        tool, &KDiagnosisToolBase::sigRepairStart, this, [times] { times->repair.start(); },
        Qt::DirectConnection);
    connect(
        tool, &KDiagnosisToolBase::sigRepairFinish, this,
        [times] { times->repairMs = times->repair.elapsed(); }, Qt::DirectConnection);
}

void KReportRun::onDetectFinish(KDiagnosisType type, KProblemType problem)
{
    Q_UNUSED(type)
    Q_UNUSED(problem)
    if (!m_manager->isRunning() && !m_manager->startRepair())
        m_loop.quit();
}

void KReportRun::onRepairFinish(KDiagnosisType type, KProblemType problem, KRepairType repair)
{
    Q_UNUSED(type)
    Q_UNUSED(problem)
    Q_UNUSED(repair)
    if (!m_manager->isRunning())
        m_loop.quit();
}

bool KReportRun::foundProblem() const
{
    for (const auto &tool : m_tools) {
        if (tool->lastProblem() != NoProblem)
            return true;
    }
    return false;
}

QJsonObject KReportRun::report() const
{
    QJsonObject document;
    document.insert(QStringLiteral("format"), kFormat);
    document.insert(QStringLiteral("diagnosis_version"), telemetry::diagnosisVersion());
    document.insert(QStringLiteral("launch_id"), m_manager->launchId());
    document.insert(QStringLiteral("diagnosis_id"), m_manager->diagnosisId());
    document.insert(QStringLiteral("start_time"), isoUtc(m_startTime));
    document.insert(QStringLiteral("end_time"), isoUtc(m_endTime));
    document.insert(QStringLiteral("exit_code"), m_exitCode);
    document.insert(QStringLiteral("only_detect"), runpolicy::onlyDetect(m_manager->runPolicy()));
    document.insert(QStringLiteral("uac_status"), telemetry::uacStatus());
    QHash<QString, QString> trio;
    telemetry::addLoginTrio(trio);
    for (auto field = trio.constBegin(); field != trio.constEnd(); ++field)
        document.insert(field.key(), field.value());
    QJsonArray diagnoses;
    for (std::size_t position = 0; position < m_tools.size(); ++position)
        diagnoses.append(entry(position));
    document.insert(QStringLiteral("diagnoses"), diagnoses);
    return document;
}

QJsonObject KReportRun::entry(std::size_t position) const
{
    const KDiagnosisTranslate &names = KDiagnosisTranslate::instance();
    const KDiagnosisToolBase &tool = *m_tools[position];
    const KRepairType repair = tool.lastRepair();
    // Only a manual method has an instruction and an address; the lookup tables answer a
    // placeholder text for every other method, which is no address.
    const bool manual = isManualMethod(repair);
    QJsonObject entry;
    entry.insert(QStringLiteral("type"), names.diagnosisName(tool.type()));
    entry.insert(QStringLiteral("panel"), static_cast<int>(panelOf(tool.type())));
    entry.insert(QStringLiteral("problem"), names.problemName(tool.lastProblem()));
    entry.insert(QStringLiteral("problem_text"), names.problemText(tool.lastProblem()));
    entry.insert(QStringLiteral("repair"), names.repairName(repair));
    entry.insert(QStringLiteral("repair_text"), names.repairText(repair));
    entry.insert(QStringLiteral("method_text"), manual ? names.methodText(repair) : QString());
    entry.insert(QStringLiteral("link_text"), manual ? names.methodLinkText(repair) : QString());
    entry.insert(QStringLiteral("link"), manual ? names.methodUrl(repair) : QString());
    entry.insert(QStringLiteral("detect_ms"), m_times[position]->detectMs);
    entry.insert(QStringLiteral("repair_ms"), m_times[position]->repairMs);
    return entry;
}
