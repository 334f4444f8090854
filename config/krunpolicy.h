#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The run-policy map: exactly the four keys below, loaded from Config.ini by every holder.
using KRunPolicy = QVariantMap;

namespace runpolicy {

extern const char *const kOnlyDetect;           // "only_detect"
extern const char *const kCloseCloudSvrAllow;   // "close_cloudsvr_allow"
extern const char *const kSpeedValue;           // "speed_value"
extern const char *const kCloseCertVerifyAllow; // "close_certverify_allow": certificate repair

// Reads group "diagnosis" of Config.ini: only_detect (default false), close_cloudsvr_allow
// (true) and close_certverify_allow (false) with QVariant::toBool, stored as unsigned 0/1;
// speed_value (100 ms) as a number of 0 to 10,000 ms, so a text that is no number reads as 0
// and a larger number as 10,000. A missing file, group or key gives the defaults.
KRunPolicy loadRunPolicy(); // from Config.ini beside the executable
KRunPolicy loadRunPolicy(const QString &configIniPath);

// Inserts or overwrites `key` as unsigned 0/1.
void setRunPolicyValue(KRunPolicy &policy, const char *key, bool value);
// Every key of `from` overwrites the same key of `into`; other keys of `into` stay.
void mergeRunPolicy(KRunPolicy &into, const KRunPolicy &from);

// Queries; each answers its default when the key is missing.
bool onlyDetect(const KRunPolicy &policy); // false
// The pause in milliseconds after each task (100), whatever the map holds 0 to 10,000: a
// negative value counts as 0 (no pause), a larger one as 10,000.
int speedValue(const KRunPolicy &policy);
bool certificateRepairAllowed(const KRunPolicy &policy); // false; read with toInt, non-zero
bool closeCloudSvrAllowed(const KRunPolicy &policy);     // true

// Whether Config.ini sets "close_cloudsvr_allow" at all. Stopping the user's running cloud
// service is only done on an administrator's explicit word, not on the key's default.
bool isCloseCloudSvrChosen(const QString &configIniPath);

// A diagnosis switch is on when the plug-in debug settings or Config.ini say so: the plug-in
// settings value "knimbrel/debug/<key>" (default `pluginDefault`) as bool, and when that is
// false, Config.ini's "diagnosis/<key>" (default `fileDefault`).
bool isDiagnosisSwitchOn(const QString &key, bool pluginDefault, bool fileDefault);
bool isDiagnosisSwitchOn(const QString &key, bool pluginDefault, bool fileDefault,
                         const QString &configIniPath);

// Debug repetition settings of the plug-in scope, group "knimbrel/debug".
bool debugEnabled();              // "enable", default false
int debugUntilCount();            // "until_count" as a number; empty or no number: 0
QStringList debugUntilProblems(); // "until_problem" split at "|", empty parts kept

// The cloud switch "usercenter/protocolpolicy/enable" (default false) that adds the protocol
// policy diagnosis; read once per process, later changes are not seen.
bool isProtocolPolicyEnabled();

} // namespace runpolicy
