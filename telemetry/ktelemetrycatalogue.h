#pragma once

#include <QHash>
#include <QString>

// The names and values every telemetry event is made of.
namespace telemetry {

// Event names, in the catalogue's order.
enum class Event : int
{
    CloseFilesTip, // in the catalogue, sent by nothing
    Run,
    Show,
    Diagnose,
    DiagnosisDetail,
    DiagnosisSummary,
    Feedback,
    TriggerDotInfo,
};

// Field keys, in the catalogue's order.
enum class Field : int
{
    Show,
    ClickOn,
    Content,
    InitStatus,
    Status,
    Time,
    Result,
    DetailFirst,
    Detail,
    Solved,
    Unsolved,
    Manual,
    Except,
    Count,
    Source,
    Version,
    Type,
    Problem,
    Repair,
    UacStatus,
    Params,
    LaunchId,
    DiagnosisId,
    DiagnosisVersion,
    LoginSdkType,
    LoginSdkVersion,
    LoginType,
};

QString eventName(Event event);
QString fieldKey(Field field);

// The version of the diagnosis series that detail and summary events carry.
QString diagnosisVersion();

// The launch parameter "start_from", else Config.ini's client entry.
QString source();
// "Plugin" when started by the plug-in, else "CustomerService".
QString version();
// Adds "source" and "version", the launch facts most events carry.
void addLaunchFields(QHash<QString, QString> &fields);

// The main window's status; events carry it by name. Nothing sets Repairing, but it is named.
enum WindowStatus : int
{
    BeginDiagnosis = 1,
    Diagnosing = 2,
    Repairing = 3,
    DoneWithNoIssue = 4,
    DoneWithRepaired = 5,
    DoneWithIssues = 6,
};

// The status as text: 1 "begindiagnosis", 2 "diagnosing", 3 "repairing", 4 "donewithnoissue",
// 5 "donewithrepaired", 6 "donewithissues", any other number "unknown".
QString statusName(int status);
// "open", "close" or "disabled"; computed once per process.
QString uacStatus();
// Adds "loginsdktype", "loginsdk_version" and "logintype"; each computed once per process.
void addLoginTrio(QHash<QString, QString> &fields);

} // namespace telemetry
