/*
 * Runs one diagnosis pass without a window and turns it into a JSON account. run adds the
 * factory's tools to a manager, starts detection and spins a local event loop. The manager's
 * finish signals decide when the repair phase starts and when the loop quits. Per-tool step times
 * are filled by direct connections on the worker thread. After run, report builds one entry per
 * tool, links consequences to root causes through reportcauses, and adds the run's identifiers,
 * times and logged messages.
 */
#include "app/kreportrun.h"

#include <utility>

#include <QHash>
#include <QJsonArray>
#include <QVector>

#include "app/englishtexts.h"
#include "app/messagelog.h"
#include "app/reportcauses.h"
#include "engine/kdiagnosismanager.h"
#include "engine/kdiagnosistoolbase.h"
#include "engine/kdiagnosistranslate.h"
#include "engine/problemrecord.h"
#include "telemetry/ktelemetrycatalogue.h"

namespace {

const int kFormat = 1;
const char kTranslateContext[] = "KDiagnosisTranslate";

// An invalid time, as before run sets it, gives an empty string.
QString isoUtc(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// `key` in English whatever the locale, "<key>_local" as the user's catalogue gives it.
void insertText(QJsonObject &entry, const QString &key, const QString &source, const QString &local)
{
    // An empty source gives an empty English text without a catalogue lookup.
    entry.insert(key, source.isEmpty() ? QString() : englishtexts::text(kTranslateContext, source));
    entry.insert(key + QStringLiteral("_local"), local);
}

// Whether the check could be made, and what the detect and the repair looked at.
void insertEvidence(QJsonObject &entry, const KDiagnosisToolBase &tool)
{
    const KDiagnosisEvidence &evidence = tool.detectEvidence();
    // The reason is written only for an unmeasured check. repair_evidence appears only when the
    // repair's evidence object is non-empty, so other entries lack that key.
    entry.insert(QStringLiteral("measured"), evidence.isMeasured());
    if (!evidence.isMeasured())
        entry.insert(QStringLiteral("reason"), evidence.notMeasuredReason());
    entry.insert(QStringLiteral("evidence"), evidence.toJson());
    const QJsonObject repairEvidence = tool.repairEvidence().toJson();
    if (!repairEvidence.isEmpty())
        entry.insert(QStringLiteral("repair_evidence"), repairEvidence);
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
    // With no accepted tools, or a detect that fails to start, the loop is skipped and the exit
    // code stays NoPass. The end time is still set.
    if (addTools() > 0 && m_manager->startDetect()) {
        m_loop.exec();
        // Any tool whose last problem is not NoProblem makes the run ProblemFound.
        m_exitCode = foundProblem() ? ProblemFound : NoProblemFound;
    }
    m_endTime = QDateTime::currentDateTimeUtc();
    return m_exitCode;
}

int KReportRun::addTools()
{
    if (!m_toolFactory)
        return 0;
    // Null tools from the factory are skipped. A tool the manager refuses loses its timing
    // connections and is not kept, so m_tools and m_times stay index-aligned and equal in length.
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
    // Answers how many tools the manager accepted.
    return static_cast<int>(m_tools.size());
}

void KReportRun::timeSteps(KDiagnosisToolBase *tool, StepTimes *times)
{
    // Direct connections run these lambdas on the emitting thread, ahead of any queued delivery. A
    // step that never finishes leaves its time at -1, which is how the report shows it.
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

// A finish that arrives while the manager is still running is ignored. Once the manager is idle
// after detection, the repair phase is asked to start. If startRepair answers false, the pass is
// over and the loop ends.
void KReportRun::onDetectFinish(KDiagnosisType type, KProblemType problem)
{
    Q_UNUSED(type)
    Q_UNUSED(problem)
    if (!m_manager->isRunning() && !m_manager->startRepair())
        m_loop.quit();
}

// Only a repair finish that leaves the manager idle ends the loop, and with it run.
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
    // Each login-trio key becomes a top-level field of the document.
    for (auto field = trio.constBegin(); field != trio.constEnd(); ++field)
        document.insert(field.key(), field.value());
    document.insert(QStringLiteral("log_file"), messagelog::logFilePath());
    QJsonArray diagnoses;
    for (std::size_t position = 0; position < m_tools.size(); ++position)
        diagnoses.append(entry(position));
    // linkCauses edits the entries in place, which is why diagnoses is inserted only after this
    // call.
    const QJsonArray causes = linkCauses(diagnoses);
    // root_cause is the first cause in detect order, or null when no cause was found.
    document.insert(QStringLiteral("root_cause"), causes.isEmpty() ? QJsonValue() : causes.first());
    document.insert(QStringLiteral("causes"), causes);
    document.insert(QStringLiteral("diagnoses"), diagnoses);
    document.insert(QStringLiteral("messages"),
                    QJsonArray::fromStringList(messagelog::generalMessages()));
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
    // The panel number comes from panelOf. Numbers outside 1 to 4 give empty panel names.
    const int panel = static_cast<int>(panelOf(tool.type()));
    QJsonObject entry;
    entry.insert(QStringLiteral("type"), names.diagnosisName(tool.type()));
    entry.insert(QStringLiteral("panel"), panel);
    entry.insert(QStringLiteral("panel_name"), englishtexts::panelName(panel));
    entry.insert(QStringLiteral("panel_name_local"), englishtexts::localPanelName(panel));
    entry.insert(QStringLiteral("problem"), names.problemName(tool.lastProblem()));
    insertText(entry, QStringLiteral("problem_text"), names.problemSourceText(tool.lastProblem()),
               names.problemText(tool.lastProblem()));
    insertEvidence(entry, tool);
    entry.insert(QStringLiteral("repair"), names.repairName(repair));
    insertText(entry, QStringLiteral("repair_text"), names.repairSourceText(repair),
               names.repairText(repair));
    insertText(entry, QStringLiteral("method_text"),
               manual ? names.methodSourceText(repair) : QString(),
               manual ? names.methodText(repair) : QString());
    insertText(entry, QStringLiteral("link_text"),
               manual ? names.methodLinkSourceText(repair) : QString(),
               manual ? names.methodLinkText(repair) : QString());
    entry.insert(QStringLiteral("link"), manual ? names.methodUrl(repair) : QString());
    entry.insert(QStringLiteral("detect_ms"), m_times[position]->detectMs);
    entry.insert(QStringLiteral("repair_ms"), m_times[position]->repairMs);
    return entry;
}

QJsonArray KReportRun::linkCauses(QJsonArray &entries) const
{
    // One finding per tool, in the same order as the entries, so each position in roots also
    // indexes entries.
    QVector<reportcauses::Finding> findings;
    for (const auto &tool : m_tools)
        findings.append({tool->type(), tool->lastProblem(), tool->detectEvidence().isMeasured()});
    const QVector<int> roots = reportcauses::rootCauses(findings);
    QVector<QJsonArray> consequences(findings.size());
    // Each entry with a root gets consequence_of set to its root's type, and the root collects the
    // entry's type. Example: if roots[3] is 0, entry 3 gets consequence_of equal to entry 0's
    // type, and consequences[0] gains entry 3's type.
    for (int position = 0; position < roots.size(); ++position) {
        if (roots[position] < 0)
            continue;
        // QJsonArray hands out copies, so each edited object is written back with replace.
        QJsonObject entry = entries.at(position).toObject();
        const QJsonObject root = entries.at(roots[position]).toObject();
        entry.insert(QStringLiteral("consequence_of"), root.value(QStringLiteral("type")));
        entries.replace(position, entry);
        consequences[roots[position]].append(entry.value(QStringLiteral("type")));
    }
    QJsonArray causes;
    for (int position = 0; position < findings.size(); ++position) {
        // A cause is a finding that has a problem and no root of its own. An unmeasured finding
        // without a problem is never listed as a cause.
        if (findings[position].problem == NoProblem || roots[position] >= 0)
            continue;
        QJsonObject entry = entries.at(position).toObject();
        entry.insert(QStringLiteral("consequences"), consequences[position]);
        entries.replace(position, entry);
        // The cause summary repeats the entry's type, problem and English problem_text, plus its
        // list of consequences.
        causes.append(QJsonObject{
            {QStringLiteral("type"), entry.value(QStringLiteral("type"))},
            {QStringLiteral("problem"), entry.value(QStringLiteral("problem"))},
            {QStringLiteral("problem_text"), entry.value(QStringLiteral("problem_text"))},
            {QStringLiteral("consequences"), consequences[position]}});
    }
    return causes;
}
