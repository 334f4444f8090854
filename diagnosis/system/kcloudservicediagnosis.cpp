/*
 * Maps the cloud service's health onto diagnosis problems and repairs by ending the service and
 * starting it anew. detect takes the health first and then, with the close permission, ends the
 * running service. repair depends on that order, because restartCloudService refuses while a
 * service still runs. A failed termination is carried from detect to repair in m_terminateFailed.
 * After a restart the service is polled for health; if it never turns healthy, the last problem
 * picks a manual method.
 */
#include "diagnosis/system/kcloudservicediagnosis.h"

#include <QThread>

#include "config/kconfigini.h"
#include "config/krunpolicy.h"
#include "diagnosis/system/kcloudsvrprocess.h"
#include "diagnosis/system/kpluginfolders.h"

namespace {

// Health outranks a failed termination. For example, LumodeskMissing with terminateFailed true
// gives NotLoadLumodesk, and a termination failure is reported only for an otherwise healthy
// service.
KProblemType problemOf(CloudSvrHealth health, bool terminateFailed)
{
    switch (health) {
    case NotFound:
        return CloudServiceProblem_NotLoadOrvocloudsvrimp;
    case ImplementationMissing:
        return CloudServiceProblem_NotLoadOrvocloudsvrimp2;
    case PluginRunnerMissing:
        return CloudServiceProblem_NotLoadPluginrunner;
    case LumodeskMissing:
        return CloudServiceProblem_NotLoadLumodesk;
    case ServiceMutexMissing:
        return CloudServiceProblem_NotRunning;
    case Healthy:
        break;
    }
    return terminateFailed ? CloudServiceProblem_TerminateFailed : NoProblem;
}

} // namespace

KCloudServiceDiagnosis::Options::Options()
    : cloudService(&KCloudSvrProcess::instance())
    , configIniPath(config::configIniPath())
    , pluginPool(pluginfolders::productionPool())
{}

KCloudServiceDiagnosis::KCloudServiceDiagnosis(QObject *parent)
    : KCloudServiceDiagnosis(Options(), parent)
{}

KCloudServiceDiagnosis::KCloudServiceDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
    , m_closeChosen(runpolicy::isCloseCloudSvrChosen(options.configIniPath))
{
    // The run policy is read from Config.ini once, at construction. Later changes to the file do
    // not reach this object, except through setRunPolicy.
    setRunPolicy(runpolicy::loadRunPolicy(options.configIniPath));
}

KCloudServiceDiagnosis::~KCloudServiceDiagnosis() = default;

KDiagnosisType KCloudServiceDiagnosis::type() const
{
    return CloudServiceDiagnosis;
}

// All three conditions must hold. For example, a close permission chosen in Config.ini still gives
// false in a detect-only pass.
bool KCloudServiceDiagnosis::closePermission() const
{
    // A pass that never repairs would leave the stopped service down.
    return m_closeChosen && runpolicy::closeCloudSvrAllowed(runPolicy()) && !onlyDetect();
}

KProblemType KCloudServiceDiagnosis::detect()
{
    const CloudSvrHealth health = m_options.cloudService->checkHealth();
    // Without the permission nothing is ended and m_terminateFailed stays false. With it, an
    // absent service counts as ended, because terminateCloudService returns true when none runs.
    m_terminateFailed = closePermission() && !m_options.cloudService->terminateCloudService();
    // The health was taken before the service was ended, so the problem describes the service as
    // it was running.
    return problemOf(health, m_terminateFailed);
}

KRepairType KCloudServiceDiagnosis::repair()
{
    if (!closePermission())
        return NoMethod;
    // A service that would not end cannot be restarted, since restartCloudService returns false
    // while one still runs.
    if (m_terminateFailed)
        return CloudServiceMethod_Manaul_RestartComputer;
    bool cleaned = false;
    // The plug-in folders are cleaned only for these problems. Every other problem goes straight
    // to a plain restart.
    if (isLastProblem(CloudServiceProblem_NotLoadLumodesk) ||
        isLastProblem(CloudServiceProblem_NotLoadOrvocloudsvrimp) ||
        isLastProblem(CloudServiceProblem_WndAbnormal) ||
        isLastProblem(CloudServiceProblem_NotLoadLumoaccoutsdk))
        cleaned = pluginfolders::cleanPluginFolders(m_options.pluginPool);
    // The method reported depends on whether the clean succeeded. A failed clean followed by a
    // healthy restart gives plain RestartCloudService.
    if (restartedHealthy())
        return cleaned ? CloudServiceMethod_RestartCloudServiceWithCleanPlugin
                       : CloudServiceMethod_RestartCloudService;
    // Reached when the restart failed or the service never turned healthy within the rounds.
    return manualMethod();
}

bool KCloudServiceDiagnosis::restartedHealthy()
{
    // Fails without polling when a service is still running or no new process appeared.
    if (!m_options.cloudService->restartCloudService(m_options.restartLimitMs))
        return false;
    // Each pause comes before its check, so the first check is one pause after the restart
    // returns. The defaults give ten checks over about ten seconds; zero rounds gives false at
    // once.
    for (int round = 0; round < m_options.healthRounds; ++round) {
        QThread::msleep(static_cast<unsigned long>(m_options.healthRoundMs));
        if (m_options.cloudService->checkHealth() == Healthy)
            return true;
    }
    return false;
}

// Chooses the method from the last problem. NoProblem and any unlisted problem give NoMethod.
KRepairType KCloudServiceDiagnosis::manualMethod() const
{
    switch (lastProblem()) {
    case CloudServiceProblem_WndAbnormal:
    case CloudServiceProblem_NotLoadOrvocloudsvrimp:
    case CloudServiceProblem_NotLoadOrvocloudsvrimp2:
    case CloudServiceProblem_NotLoadLumoaccoutsdk:
    case CloudServiceProblem_TerminateFailed:
        return CloudServiceMethod_Manaul_RestartComputer;
    case CloudServiceProblem_NotLoadPluginrunner:
        return NotLoadPluginrunnerMethod_ReinstallOrvo;
    case CloudServiceProblem_NotLoadLumodesk:
        return CloudServiceMethod_CleanUpThePlugin;
    case CloudServiceProblem_NotRunning:
        return CloudServiceMethod_ViewSolution;
    default:
        return NoMethod;
    }
}
