/*
 * Decides whether running security, filter or encryption software is the likely reason the account
 * library fails. detect passes three gates in order: the software switch, a recent recorded
 * browser network error, and an answer from the account service. Only then does
 * findSecuritySoftware match running process names against securityProcesses to get a software
 * index, which problemsBySoftware turns into a problem. Two further Config.ini switches widen
 * which classes of software count. repair picks advice from where the last problem falls among the
 * problem enum values.
 */
#include "diagnosis/system/ksecuritysoftwarediagnosis.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QVector>

#include <utility>
#include <vector>

#include "config/kconfigini.h"
#include "config/krunpolicy.h"
#include "engine/endpoints.h"
#include "engine/kdiagnosisevidence.h"
#include "engine/kreplywait.h"
#include "host/kprocessutils.h"
#include "suite/cefnetworkerror.h"

namespace {

// These are Config.ini keys read through runpolicy. The first gates the whole diagnosis; the other
// two widen the search beyond encryption products.
const char kSoftwareSwitch[] = "enable_software_diagnosis";
const char kSecuritySwitch[] = "enable_find_security_software";
const char kLowPrioritySwitch[] = "enable_low_priority_security_process";

// Lower-case executable name -> software index.
const QHash<QString, int> &securityProcesses()
{
    // The table is built once, on the first call; C++ makes this initialization of a local static
    // thread-safe.
    static const QHash<QString, int> table = [] {
        // Vectors, not nested initializer lists: an inner list's array would end with the
        // statement that builds the rows.
        const std::vector<std::pair<int, std::vector<const char *>>> rows = {
            {1, {"360tray.exe"}},
            {3, {"zeltray.exe"}},
            {4, {"baiduan.exe"}},
            {5, {"rstray.exe"}},
            {6, {"avp.exe"}},
            {2, {"qqpctray.exe", "qqpcrtr.exe", "qqpcrealtimespeedup.exe"}},
            {7,
             {"muuicnt.exe", "mcafee.exe", "mfefire.exe", "mcuicnt.exe", "mcapexe.exe",
              "mfemms.exe", "mccspservicehost.exe"}},
            {11,
             {"ldapproval.exe", "ldapprovalex.exe", "ldcontentaware.exe", "ldfilegate.exe",
              "ldterm.exe", "ldtermdaemon.exe", "ldtermplug.exe", "ldtermplug64.exe"}},
            {12, {"cdgtwin64.exe", "cdgtwin32.exe"}},
            {13, {"dseclient.exe", "dseservice.exe"}},
            {8, {"hipsdaemon.exe", "hipsmain.exe", "hipstray.exe"}},
            {14, {"dazzle.exe"}},
            {15, {"cdgregedit.exe", "cdgregedit32.exe"}},
            {16, {"mwlogon.exe", "mwdocman.exe"}},
            {9, {"killercontrolcenter.exe", "killernetworkservice.exe"}},
            {10, {"lcamon.exe", "lcanetmon.exe", "lcasensor.exe", "lcaservice.exe"}},
        };
        // Every executable name appears in one row only, so insert never overwrites. A name listed
        // twice would keep the later row's index.
        QHash<QString, int> byName;
        for (const auto &row : rows) {
            for (const char *name : row.second)
                byName.insert(QLatin1String(name), row.first);
        }
        return byName;
    }();
    return table;
}

const QMap<int, KProblemType> &problemsBySoftware()
{
    // There is no key 0, so detect's lookup with a default turns "nothing found" (0) into
    // NoProblem.
    static const QMap<int, KProblemType> table = {
        {1, SecuritySoftwareProblem_360Safe}, {2, SecuritySoftwareProblem_QQPCTray},
        {3, SecuritySoftwareProblem_ZelTray}, {4, SecuritySoftwareProblem_Baiduan},
        {5, SecuritySoftwareProblem_RsTray},  {6, SecuritySoftwareProblem_Avp},
        {7, SecuritySoftwareProblem_McAfee},  {8, SecuritySoftwareProblem_Hips},
        {9, SecuritySoftwareProblem_Killer},  {10, SecuritySoftwareProblem_LCAMon},
        {11, SecuritySoftwareProblem_LdTerm}, {12, SecuritySoftwareProblem_CdgTwin},
        {13, SecuritySoftwareProblem_DSE},    {14, SecuritySoftwareProblem_Dazzle},
        {15, SecuritySoftwareProblem_DLP},    {16, SecuritySoftwareProblem_Secwall},
    };
    return table;
}

// The three classes split 1 to 16 without overlap: 11 to 16 are encryption, 7, 9 and 10 are
// security, and 1 to 6 and 8 are low priority.
bool isEncryption(int index)
{
    return index >= 11 && index <= 16;
}

bool isSecurity(int index)
{
    return index == 7 || index == 9 || index == 10;
}

bool isLowPriority(int index)
{
    return (index >= 1 && index <= 6) || index == 8;
}

// The first found index of a class; 0 when none.
int firstOfClass(const QVector<int> &found, bool (*inClass)(int))
{
    // The order of `found` settles ties: the first matching process in the process map's iteration
    // order wins.
    for (const int index : found) {
        if (inClass(index))
            return index;
    }
    // 0 belongs to no class, so callers can test the result as a boolean.
    return 0;
}

} // namespace

// The clock is a function so that a test can make a recorded error look recent or stale.
KSecuritySoftwareDiagnosis::Options::Options()
    : accountService(QLatin1String(endpoints::kAccountService))
    , configIniPath(config::configIniPath())
    , now([] { return QDateTime::currentSecsSinceEpoch(); })
{}

KSecuritySoftwareDiagnosis::KSecuritySoftwareDiagnosis(QObject *parent)
    : KSecuritySoftwareDiagnosis(Options(), parent)
{}

KSecuritySoftwareDiagnosis::KSecuritySoftwareDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
{}

KSecuritySoftwareDiagnosis::~KSecuritySoftwareDiagnosis() = default;

KDiagnosisType KSecuritySoftwareDiagnosis::type() const
{
    return SecuritySoftwareDiagnosis;
}

KProblemType KSecuritySoftwareDiagnosis::detect()
{
    // Interception is reported only when the account library failed recently while the
    // service itself answers a plain request.
    if (!isSwitchOn(kSoftwareSwitch, true, false)) {
        evidence::notMeasured(QStringLiteral("switched off (enable_software_diagnosis)"));
        return NoProblem;
    }
    // The age of the recorded error is measured against the Options clock, not read from the
    // system directly.
    const int browserError = readRecentCefNetworkError(m_options.now());
    evidence::fact(QStringLiteral("recent_browser_error"), browserError);
    if (browserError == kNoRecentCefNetworkError)
        return NoProblem;
    // The wait is limited by probeTimeoutMs, 5000 ms by default.
    if (!fetchesPage(m_options.accountService, m_options.probeTimeoutMs)) {
        evidence::notMeasured(QStringLiteral("the account service did not answer, so its "
                                             "failure cannot be blamed on interception"));
        return NoProblem;
    }
    return problemsBySoftware().value(findSecuritySoftware(), NoProblem);
}

KRepairType KSecuritySoftwareDiagnosis::repair()
{
    // The switch is checked again, so turning the diagnosis off between detect and repair gives no
    // advice.
    if (!isSwitchOn(kSoftwareSwitch, true, false))
        return NoMethod;
    // Both range tests compare enum values. Which advice a problem gets therefore depends on where
    // KProblemType declares it, not on the software index.
    const int problem = lastProblem();
    // The encryption class, with the unnamed 33 before its first member.
    if (problem > SecuritySoftwareProblem_LCAMon && problem <= SecuritySoftwareProblem_Secwall)
        return SecuritySoftwareMethod_ContactAdminSolved;
    if (problem >= SecuritySoftwareProblem_360Safe && problem <= SecuritySoftwareProblem_LCAMon)
        return SecuritySoftwareMethod_LocalSolved;
    return NoMethod;
}

int KSecuritySoftwareDiagnosis::findSecuritySoftware() const
{
    processutils::ProcessMap processes;
    // An unreadable process list yields 0, which detect turns into NoProblem.
    if (!processutils::processIdsByName(processes)) {
        evidence::notMeasured(QStringLiteral("the process list could not be read"));
        return 0;
    }
    QVector<int> found;
    QStringList names;
    for (auto process = processes.cbegin(); process != processes.cend(); ++process) {
        // The table holds lower-case names, so the lookup lower-cases the key. The evidence keeps
        // each name as the process list spells it.
        const int index = securityProcesses().value(process.key().toLower(), 0);
        if (index != 0) {
            found.append(index);
            names.append(process.key());
        }
    }
    // Every matching name is recorded, including those whose class is skipped later because its
    // switch is off.
    evidence::fact(QStringLiteral("security_processes"), QJsonArray::fromStringList(names));
    // An encryption product counts even with both extra switches off. The low-priority class needs
    // the security switch as well as its own, because a closed security switch returns before that
    // check.
    if (const int encryption = firstOfClass(found, isEncryption))
        return encryption;
    if (!isSwitchOn(kSecuritySwitch, false, false))
        return 0;
    if (const int security = firstOfClass(found, isSecurity))
        return security;
    if (!isSwitchOn(kLowPrioritySwitch, false, false))
        return 0;
    return firstOfClass(found, isLowPriority);
}

bool KSecuritySoftwareDiagnosis::isSwitchOn(const char *key, bool pluginDefault,
                                            bool fileDefault) const
{
    // The switches are read from the Config.ini path in Options, so a test can point them at its
    // own file.
    return runpolicy::isDiagnosisSwitchOn(QLatin1String(key), pluginDefault, fileDefault,
                                          m_options.configIniPath);
}
