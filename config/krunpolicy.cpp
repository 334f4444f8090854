/*
 * Builds and queries the run-policy map: four keys from the "diagnosis" group of Config.ini, with
 * booleans stored as unsigned 0 or 1 and the speed value clamped to 0 to 10,000. speedValue
 * applies the same clamp when it reads a map, so a merged or hand-set value is bounded too.
 * Diagnosis switches and the debug repetition settings come from the plug-in settings under
 * "knimbrel/debug/". The cloud protocol-policy switch is read once and cached in a static.
 */
#include "config/krunpolicy.h"

#include <QRegularExpression>
#include <QSettings>

#include "config/kconfigini.h"
#include "runtime/korvocloudsettings.h"
#include "runtime/kpluginssettings.h"

namespace runpolicy {

const char *const kOnlyDetect = "only_detect";
const char *const kCloseCloudSvrAllow = "close_cloudsvr_allow";
const char *const kSpeedValue = "speed_value";
const char *const kCloseCertVerifyAllow = "close_certverify_allow";

namespace {

const int kDefaultSpeedValue = 100;
const int kMaxSpeedValue = 10000;

// A pause lasts 0 to 10 seconds: a larger number, even one past what 64 bits hold, is the
// longest pause; a negative number or a text that is no number is none.
int boundedSpeedValue(const QVariant &value)
{
    // Numbers that convert are clamped, so -5 gives 0 and 25000 gives 10,000. A digit string that
    // still fails to convert is taken as too large for 64 bits and gives the maximum; any other
    // text gives 0.
    bool isNumber = false;
    const qlonglong number = value.toLongLong(&isNumber);
    if (isNumber)
        return static_cast<int>(qBound<qlonglong>(0, number, kMaxSpeedValue));
    static const QRegularExpression digits(QStringLiteral("^\\s*\\+?[0-9]+\\s*$"));
    return digits.match(value.toString()).hasMatch() ? kMaxSpeedValue : 0;
}

QString debugKey(const QString &key)
{
    return QStringLiteral("knimbrel/debug/") + key;
}

QVariant pluginDebugValue(const QString &key, const QVariant &defaultValue)
{
    const tessrt::KPluginsSettings settings;
    return settings.value(debugKey(key), defaultValue);
}

} // namespace

KRunPolicy loadRunPolicy()
{
    return loadRunPolicy(config::configIniPath());
}

KRunPolicy loadRunPolicy(const QString &configIniPath)
{
    QSettings config(configIniPath, QSettings::IniFormat);
    config.beginGroup(QStringLiteral("diagnosis"));
    const auto readBool = [&config](const char *key, bool defaultValue) {
        return config.value(QLatin1String(key), defaultValue).toBool();
    };
    KRunPolicy policy;
    // Booleans go through setRunPolicyValue, so the map holds 0u and 1u rather than bool values.
    setRunPolicyValue(policy, kOnlyDetect, readBool(kOnlyDetect, false));
    setRunPolicyValue(policy, kCloseCloudSvrAllow, readBool(kCloseCloudSvrAllow, true));
    // speed_value is the only key not stored as 0 or 1; it is clamped here on load.
    policy.insert(QLatin1String(kSpeedValue),
                  boundedSpeedValue(config.value(QLatin1String(kSpeedValue), kDefaultSpeedValue)));
    setRunPolicyValue(policy, kCloseCertVerifyAllow, readBool(kCloseCertVerifyAllow, false));
    return policy;
}

void setRunPolicyValue(KRunPolicy &policy, const char *key, bool value)
{
    policy.insert(QLatin1String(key), value ? 1u : 0u);
}

void mergeRunPolicy(KRunPolicy &into, const KRunPolicy &from)
{
    for (auto it = from.constBegin(); it != from.constEnd(); ++it)
        into.insert(it.key(), it.value());
}

bool onlyDetect(const KRunPolicy &policy)
{
    return policy.value(QLatin1String(kOnlyDetect), false).toBool();
}

int speedValue(const KRunPolicy &policy)
{
    return boundedSpeedValue(policy.value(QLatin1String(kSpeedValue), kDefaultSpeedValue));
}

bool certificateRepairAllowed(const KRunPolicy &policy)
{
    // Unlike the other queries, this one compares toInt with zero, so a text such as "true" placed
    // directly in the map reads as false.
    return policy.value(QLatin1String(kCloseCertVerifyAllow), 0).toInt() != 0;
}

bool closeCloudSvrAllowed(const KRunPolicy &policy)
{
    return policy.value(QLatin1String(kCloseCloudSvrAllow), true).toBool();
}

bool isCloseCloudSvrChosen(const QString &configIniPath)
{
    const QSettings config(configIniPath, QSettings::IniFormat);
    // contains reports that the key is present whatever its value, so even
    // "close_cloudsvr_allow=false" counts as chosen.
    return config.contains(QStringLiteral("diagnosis/") + QLatin1String(kCloseCloudSvrAllow));
}

bool isDiagnosisSwitchOn(const QString &key, bool pluginDefault, bool fileDefault)
{
    return isDiagnosisSwitchOn(key, pluginDefault, fileDefault, config::configIniPath());
}

bool isDiagnosisSwitchOn(const QString &key, bool pluginDefault, bool fileDefault,
                         const QString &configIniPath)
{
    // The plug-in value decides first. When it is true, Config.ini is never opened; when it is
    // false, the file's value or `fileDefault` decides.
    if (pluginDebugValue(key, pluginDefault).toBool())
        return true;
    const QSettings config(configIniPath, QSettings::IniFormat);
    return config.value(QStringLiteral("diagnosis/") + key, fileDefault).toBool();
}

bool debugEnabled()
{
    return pluginDebugValue(QStringLiteral("enable"), false).toBool();
}

int debugUntilCount()
{
    // An empty default makes toInt give 0 when the setting is absent.
    return pluginDebugValue(QStringLiteral("until_count"), QString()).toInt();
}

QStringList debugUntilProblems()
{
    // An absent setting gives an empty string, which splits into one empty entry, so the list is
    // never empty.
    return pluginDebugValue(QStringLiteral("until_problem"), QString())
        .toString()
        .split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

bool isProtocolPolicyEnabled()
{
    static const bool enabled = [] {
        const tessrt::KOrvoCloudSettings settings;
        return settings.value(QStringLiteral("usercenter/protocolpolicy/enable"), false).toBool();
    }();
    return enabled;
}

} // namespace runpolicy
