#include "diagnosis/system/kcloudsvrprocess.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStringList>
#include <QThread>

#include "engine/kdiagnosisevidence.h"
#include "host/kloginstatus.h"
#include "host/kprocessutils.h"
#include "host/ktrafficprobe.h"
#include "platform/namedmutex.h"
#include "runtime/kprocess.h"
#include "suite/ksuitefacts.h"

namespace {

Q_LOGGING_CATEGORY(lcCloudSvr, "nimbrel.system.cloudsvr")

const QLatin1String kImplementationModule("orvocloudsvrimp.dll");
const char kServiceMutex[] = "__#_LUMO_MUTEX_KEY_#__";
const int kRestartLooks = 3;

const QStringList &serviceSwitches()
{
    static const QStringList switches{QStringLiteral("/lumodesk")};
    return switches;
}

bool hasServiceSwitch(quint32 pid)
{
    for (const QString &serviceSwitch : serviceSwitches()) {
        if (processutils::commandLineContains(pid, serviceSwitch))
            return true;
    }
    return false;
}

struct RequiredModule
{
    QLatin1String name;
    CloudSvrHealth whenMissing;
};

// In the order the health check tests them.
const RequiredModule kRequiredModules[] = {
    {kImplementationModule, ImplementationMissing},
    {QLatin1String("kpluginrunner.dll"), PluginRunnerMissing},
    {QLatin1String("lumodesk.dll"), LumodeskMissing},
};

const QStringList &launcherArguments()
{
    static const QStringList arguments{
        QStringLiteral("/lumodesk"), QStringLiteral("/triggerdot"),
        QStringLiteral("vexlumo://type=openWebsite&jsStr=logintype:select|loginSrc:nimbrel")};
    return arguments;
}

// One name's processes: the first with the implementation loaded, unless the first one started
// with the service switch (or, when nothing matched so far, a later one) takes its place.
quint32 matchAmong(const QVector<quint32> &ids, quint32 result)
{
    for (const quint32 pid : ids) {
        if (processutils::hasModule(pid, kImplementationModule)) {
            result = pid;
            break;
        }
    }
    for (const quint32 pid : ids) {
        if (hasServiceSwitch(pid))
            result = pid;
        if (result != 0)
            break;
    }
    return result;
}

} // namespace

KCloudSvrProcess &KCloudSvrProcess::instance()
{
    static KCloudSvrProcess process{Options()};
    return process;
}

KCloudSvrProcess::KCloudSvrProcess(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{}

KCloudSvrProcess::~KCloudSvrProcess() = default;

quint32 KCloudSvrProcess::findCloudServiceProcess() const
{
    processutils::ProcessMap processes;
    if (!processutils::processIdsByName(processes))
        return 0;
    quint32 result = 0;
    for (auto it = processes.constBegin(); it != processes.constEnd(); ++it) {
        if (suitefacts::suiteProcessNames().contains(it.key(), Qt::CaseSensitive))
            result = matchAmong(it.value(), result);
    }
    return result;
}

CloudSvrHealth KCloudSvrProcess::checkHealth() const
{
    const quint32 pid = findCloudServiceProcess();
    if (pid == 0) {
        evidence::fact(QStringLiteral("decided_by"),
                       QStringLiteral("no process named %1 hosts the cloud service")
                           .arg(suitefacts::suiteProcessNames().join(QStringLiteral(", "))));
        return NotFound;
    }
    evidence::fact(QStringLiteral("process_id"), static_cast<qint64>(pid));
    for (const RequiredModule &module : kRequiredModules) {
        if (!processutils::hasModule(pid, module.name)) {
            evidence::fact(
                QStringLiteral("decided_by"),
                QStringLiteral("process %1 has not loaded %2").arg(pid).arg(module.name));
            return module.whenMissing;
        }
    }
    if (!platform::NamedMutex::exists(kServiceMutex)) {
        evidence::fact(QStringLiteral("decided_by"),
                       QStringLiteral("process %1 holds no named mutex %2")
                           .arg(pid)
                           .arg(QLatin1String(kServiceMutex)));
        return ServiceMutexMissing;
    }
    evidence::fact(
        QStringLiteral("decided_by"),
        QStringLiteral("process %1 with its modules loaded and its mutex held").arg(pid));
    return Healthy;
}

quint32 KCloudSvrProcess::waitForCloudService(int tries) const
{
    quint32 pid = findCloudServiceProcess();
    for (int looks = 1; pid == 0 && looks < tries; ++looks) {
        QThread::msleep(static_cast<unsigned long>(m_options.lookIntervalMs));
        pid = findCloudServiceProcess();
    }
    return pid;
}

bool KCloudSvrProcess::terminateCloudService()
{
    const quint32 pid = findCloudServiceProcess();
    if (pid == 0)
        return true;
    if (!processutils::terminateProcessById(pid, true, m_options.terminateTimeoutMs)) {
        qCDebug(lcCloudSvr) << "the cloud service" << pid << "did not end in time";
        return false;
    }
    emit finished();
    return true;
}

bool KCloudSvrProcess::restartCloudService(int limitMs)
{
    if (findCloudServiceProcess() != 0)
        return false;
    emit prepareStart();
    startLauncher();
    const quint32 pid = waitForCloudService(kRestartLooks);
    m_startedProcessId = pid;
    if (pid == 0)
        return false;
    emit started(static_cast<int>(pid));
    // A service just started is seldom healthy at once (it creates its mutex once it is up), so
    // its health is left to the caller's later checks. Its first network data is the sign that
    // it came up; the wait for it only gives the service time.
    const TrafficOutcome outcome = watchProcessTraffic(pid, limitMs);
    qCDebug(lcCloudSvr) << "restarted cloud service" << pid << "traffic probe outcome" << outcome
                        << "health" << checkHealth();
    return true;
}

bool KCloudSvrProcess::isLoginDone() const
{
    return loginstatus::isLoginDone();
}

quint32 KCloudSvrProcess::startedProcessId() const
{
    return m_startedProcessId;
}

void KCloudSvrProcess::startLauncher() const
{
    const QString installRoot = suitefacts::installRoot();
    // Without a known installation the launcher's path would be a bare drive root, where
    // anyone may have put a program of that name.
    if (installRoot.isEmpty()) {
        qCDebug(lcCloudSvr) << "no install root: the launcher is not started";
        return;
    }
    const QString launcher = QDir::toNativeSeparators(QDir::cleanPath(
        QDir::fromNativeSeparators(installRoot) + QStringLiteral("/../vexlaunch.exe")));
    // Whether it started shows in the looks for the new process.
    tessrt::ksafe::KProcess::StartDetach(launcher, launcherArguments(), QString(), nullptr);
}
