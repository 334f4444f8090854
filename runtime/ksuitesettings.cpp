/*
 * Reads the suite's settings through three settings scopes (common, plug-in and cloud), building a
 * fresh scope object on each call, so every accessor sees the store as it is at that moment. Texts
 * go through text(), which refuses values that are not strings and stores that report an error.
 * Numbers go through commonNumber(), which falls back to a default when the value is not an
 * integer. userThenMachine() turns any per-scope reader into a lookup that tries the user first.
 * The login stage stamps are read as the keys of one group of the cloud settings.
 */
#include "runtime/ksuitesettings.h"

#include <QVariant>

#include "runtime/kcommonsettings.h"
#include "runtime/korvocloudsettings.h"
#include "runtime/kpluginssettings.h"

namespace suitesettings {

namespace {

const char kForceLoginState[] = "userinfo/forceLoginState";

// The value gives empty text unless the read reports no error and the value is stored as a string,
// so a value stored as the number 5 gives "" rather than "5".
QString text(const tessrt::KRegistrySettings &settings, const char *key)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (settings.status() != QSettings::NoError || value.userType() != QMetaType::QString)
        return QString();
    return value.toString();
}

QString commonText(QSettings::Scope scope, const char *key)
{
    return text(tessrt::KCommonSettings(scope), key);
}

// A stored "abc" makes toInt clear isNumber, so defaultValue comes back rather than 0; a missing
// key reads as defaultValue itself.
int commonNumber(const char *key, int defaultValue)
{
    const tessrt::KCommonSettings settings;
    bool isNumber = false;
    const int value = settings.value(QLatin1String(key), defaultValue).toInt(&isNumber);
    return isNumber ? value : defaultValue;
}

} // namespace

// Only a non-empty user value counts. With user "" and machine "a" the answer is "a"; with user
// "b" the machine scope is never read.
QString userThenMachine(const std::function<QString(QSettings::Scope)> &read)
{
    const QString user = read(QSettings::UserScope);
    return user.isEmpty() ? read(QSettings::SystemScope) : user;
}

QString installRoot(QSettings::Scope scope)
{
    return commonText(scope, "InstallRoot");
}

QString version(QSettings::Scope scope)
{
    return commonText(scope, "Version");
}

QString distSrc(QSettings::Scope scope)
{
    return commonText(scope, "DistSrc");
}

QString packagedAppDataPath(QSettings::Scope scope)
{
    return commonText(scope, "uwp/appDataPath");
}

QString disableGlobalInfoCollect(QSettings::Scope scope)
{
    return commonText(scope, "disableGlobalInfoCollect");
}

QString infoGuid()
{
    return commonText(QSettings::UserScope, "infoGUID");
}

bool reportTriggerDotEnabled()
{
    const tessrt::KCommonSettings settings;
    return settings.value(QStringLiteral("EnableReportTriggerDot"), true).toBool();
}

int reportTriggerDotTimeoutMs()
{
    return commonNumber("ReportTriggerDotTimeout", 300000);
}

int reportTriggerDotSupplyTimeMs()
{
    return commonNumber("ReportTriggerDotSupplyTime", 5000);
}

QString telemetryDebugMode()
{
    const tessrt::KPluginsSettings settings;
    return settings.value(QStringLiteral("vedide/debugmode"), QStringLiteral("0")).toString();
}

bool isLoadSdkEnabled()
{
    const tessrt::KPluginsSettings settings;
    return settings.value(QStringLiteral("zorizavuvuz/isLoadSdk_Enable"), true).toBool();
}

QString accountUserId()
{
    return text(tessrt::KOrvoCloudSettings(), "userinfo/userid");
}

bool forceLoginState()
{
    const tessrt::KOrvoCloudSettings settings;
    return settings.value(QLatin1String(kForceLoginState), false).toBool();
}

void removeForceLoginState()
{
    tessrt::KOrvoCloudSettings settings;
    settings.remove(QLatin1String(kForceLoginState));
}

QVector<QPair<QString, quint64>> loginStageStamps()
{
    QVector<QPair<QString, quint64>> stamps;
    tessrt::KOrvoCloudSettings settings;
    // After beginGroup, childKeys lists only the keys directly inside "perfinfoc". A store error
    // returns the empty list before any key is read.
    settings.beginGroup(QStringLiteral("perfinfoc"));
    if (settings.status() != QSettings::NoError)
        return stamps;
    // toULongLong gives 0 for a value that is not a number, as the header promises.
    for (const QString &name : settings.childKeys())
        stamps.append({name, settings.value(name).toULongLong()});
    return stamps;
}

} // namespace suitesettings
