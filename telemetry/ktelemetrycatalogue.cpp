/*
 * Maps the Event, Field and WindowStatus numbers to the texts that go on the wire, using tables
 * indexed by the enum values. The launch facts come from KLaunchParameters, the login trio from
 * suitefacts, and the UAC state is computed once and kept.
 */
#include "telemetry/ktelemetrycatalogue.h"

#include <iterator>

#include "config/klaunchparameters.h"
#include "host/kelevation.h"
#include "suite/ksuitefacts.h"

namespace telemetry {

namespace {

// Indexed by Event, so each entry must stay at its enum value's position.
const char *const kEventNames[] = {
    "login_diagnosistool_closefilestip",
    "login_diagnosistool_run",
    "login_diagnosistool_show",
    "login_diagnosistool_diagnose",
    "login_diagnosistool_diagnosisdetail",
    "login_diagnosistool_diagnosissummary",
    "login_diagnosistool_feedback",
    "login_lumo_triggerdotinfo",
};

// Indexed by Field, in the enum's order.
const char *const kFieldKeys[] = {
    "show",         "clickon",
    "content",      "init_status",
    "status",       "time",
    "result",       "detail_first",
    "detail",       "solved",
    "unsolved",     "manual",
    "except",       "count",
    "source",       "version",
    "type",         "problem",
    "repair",       "uac_status",
    "params",       "launch_id",
    "diagnosis_id", "diagnosis_version",
    "loginsdktype", "loginsdk_version",
    "logintype",
};

// These asserts fail to compile if an enum gains a value without a matching table entry; they
// cannot catch entries that are reordered.
static_assert(std::size(kEventNames) == static_cast<int>(Event::TriggerDotInfo) + 1);
static_assert(std::size(kFieldKeys) == static_cast<int>(Field::LoginType) + 1);

const char *const kStatusNames[] = {"begindiagnosis",  "diagnosing",       "repairing",
                                    "donewithnoissue", "donewithrepaired", "donewithissues"};
// Checks that there are six names and that the first status is 1, so status minus 1 stays within 0
// to 5.
static_assert(std::size(kStatusNames) == DoneWithIssues && BeginDiagnosis == 1);

} // namespace

QString eventName(Event event)
{
    // There is no range check; any value outside the Event enumerators would read past the table.
    return QLatin1String(kEventNames[static_cast<int>(event)]);
}

QString fieldKey(Field field)
{
    return QLatin1String(kFieldKeys[static_cast<int>(field)]);
}

QString diagnosisVersion()
{
    return QStringLiteral("1.0.0.12");
}

QString source()
{
    return KLaunchParameters::instance().source();
}

QString version()
{
    return KLaunchParameters::instance().launchKind();
}

void addLaunchFields(QHash<QString, QString> &fields)
{
    fields.insert(fieldKey(Field::Source), source());
    fields.insert(fieldKey(Field::Version), version());
}

QString statusName(int status)
{
    // For example, status 2 reads index 1, "diagnosing", while 0 or 7 give "unknown".
    if (status < BeginDiagnosis || status > DoneWithIssues)
        return QStringLiteral("unknown");
    return QLatin1String(kStatusNames[status - BeginDiagnosis]);
}

QString uacStatus()
{
    // Cached after the first call, so a later change of elevation is not reflected.
    static const QString status = uacStatusText();
    return status;
}

// While the worker is still finding the login facts, these calls block in static initialisation;
// ktelemetryevent holds events to avoid that wait.
void addLoginTrio(QHash<QString, QString> &fields)
{
    fields.insert(fieldKey(Field::LoginSdkType), suitefacts::loginSdkType());
    fields.insert(fieldKey(Field::LoginSdkVersion), suitefacts::loginSdkVersion());
    fields.insert(fieldKey(Field::LoginType), suitefacts::loginType());
}

} // namespace telemetry
