/*
 * Computes the identity texts handed to the telemetry library, each held in its own KCachedOnce so
 * it is worked out once by whichever thread asks first. Values read from settings pass through
 * fittingText, so over-long values read as empty. machineUuid builds on installationGuid and
 * hardwareId, so asking for it fills those two caches as well.
 */
#include "telemetry/ktelemetryidentity.h"

#include <QCryptographicHash>
#include <QUuid>

#include "hardware/khardwareidentifiers.h"
#include "runtime/ksuitesettings.h"
#include "suite/kproductconfig.h"
#include "telemetry/kcachedonce.h"

namespace telemetryidentity {

namespace {

// This is the library's text buffer size in UTF-16 units, including the terminating zero.
const int kTextCapacity = 260;
// Each hardware lookup may block for up to this long, once per identifier per process.
const int kHardwareIdWaitMs = 5000;
const int kHardwareIdMaxLength = 39; // what fits a 40-character buffer

QString computeProductVersion()
{
    // A user-scope value that is missing or too long falls through to the machine scope.
    const QString version = suitesettings::userThenMachine(
        [](QSettings::Scope scope) { return fittingText(suitesettings::version(scope)); });
    if (!version.isEmpty())
        return version;
    // The product configuration reader answers "0.0.0.0" when it found no version.
    const QString installed = KProductConfig::instance().fileVersion();
    return installed.isEmpty() || installed == QLatin1String("0.0.0.0") ? QStringLiteral("0.0.0.X")
                                                                        : installed;
}

QString computeInstallationGuid()
{
    const QString stored = fittingText(suitesettings::infoGuid());
    // The new GUID is not stored, so each process without a stored GUID reports a different one.
    return stored.isEmpty() ? QUuid::createUuid().toString(QUuid::WithBraces).toUpper() : stored;
}

} // namespace

QString productVersion()
{
    static KCachedOnce cache;
    return cache.get(computeProductVersion);
}

QString distributionChannel()
{
    static KCachedOnce cache;
    // Truncated to 259 characters so it fits the buffer with its terminating zero; longer values
    // are cut rather than dropped.
    return cache.get([] { return KProductConfig::instance().distSrc().left(kTextCapacity - 1); });
}

QString installationGuid()
{
    static KCachedOnce cache;
    return cache.get(computeInstallationGuid);
}

QString machineUuid()
{
    static KCachedOnce cache;
    return cache.get([] { return machineUuidOf(installationGuid(), hardwareId()); });
}

QString hardwareId()
{
    static KCachedOnce cache;
    return cache.get(
        [] { return hardware::firstIdentifier(kHardwareIdWaitMs).left(kHardwareIdMaxLength); });
}

QString hardwareId3()
{
    static KCachedOnce cache;
    return cache.get(
        [] { return hardware::secondIdentifier(kHardwareIdWaitMs).left(kHardwareIdMaxLength); });
}

QString fittingText(const QString &text)
{
    // Exactly 259 characters still fits; 260 or more gives an empty string.
    return text.size() < kTextCapacity ? text : QString();
}

QString machineUuidOf(const QString &installationGuid, const QString &hardwareId)
{
    // For example, "{ab-12}" and "x9" become "ab12x9", then "AB12X9" after upper-casing, and its
    // MD5 is hex-encoded in lower case.
    QString text = installationGuid + hardwareId;
    text.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUpper().toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace telemetryidentity
