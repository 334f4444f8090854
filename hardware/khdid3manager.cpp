/*
 * Keeps the second identifier. Its task surveys disk text and transport addresses and checks them
 * against the stored verification record. It writes a new identifier, a reason code, a fresh
 * verification record and a dated hardware line only when the stored identifier is missing or
 * fails verification. A matching record leaves the store untouched. The base class decides when
 * the task runs and how long readers wait.
 */
#include "hardware/khdid3manager.h"

#include <QCryptographicHash>
#include <QStringList>

#include "hardware/khardwaresurvey.h"
#include "hardware/khardwaretexts.h"

namespace {

const char kMutexName[] = "_KHDID3MGR_3E67DFEF-DF4E-4CC6-9413-5F71C7C96C04";

// Reason codes written with a recalculation, one for each branch of recalculate that stores
// something.
const char kTakenOver[] = "hdidRecalByHdidFromRegIsEmpty";
const char kNewDigest[] = "hdidRecalByOldHdidFromRegIsEmpty";
const char kVerificationMissing[] = "hdidRecalByHdidVerifyFromRegIsEmpty";
const char kVerificationFailed[] = "hdidRecalByHdidIsVerifyNotSuccess";

const QLatin1String kDiskField("disk=");
const QLatin1String kAdaptersField(";adapters=");

struct Hardware
{
    QByteArray diskText;
    QString transportText;
};

// The disk text only as its digest, so that the record does not spell out the serial number.
QString verificationOf(const Hardware &hardware)
{
    const QByteArray disk = QCryptographicHash::hash(hardware.diskText, QCryptographicHash::Md5);
    return kDiskField + QString::fromLatin1(disk.toHex()) + kAdaptersField + hardware.transportText;
}

// The stored identifier still belongs to this machine when its disk or one of its addresses is
// still there: a new disk or adapter keeps it, a copy of the settings on other hardware does not.
bool verifies(const QString &record, const Hardware &hardware)
{
    const QString current = verificationOf(hardware);
    // A record without the "disk=" prefix or the adapters field never verifies.
    const int split = record.indexOf(kAdaptersField);
    if (!record.startsWith(kDiskField) || split < 0)
        return false;
    // A matching disk digest verifies on its own, whatever the addresses.
    if (record.left(split) == current.left(current.indexOf(kAdaptersField)))
        return true;
    // Otherwise one shared address is enough: a record listing "A+B" verifies against current
    // "B+C" through B.
    const QStringList now = hardware.transportText.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    const QStringList then =
        record.mid(split + kAdaptersField.size()).split(QLatin1Char('+'), Qt::SkipEmptyParts);
    for (const QString &address : then) {
        if (now.contains(address))
            return true;
    }
    return false;
}

void recalculate(const KHardwareSurvey &survey, const QDate &today)
{
    const Hardware hardware{survey.diskText(), survey.transportText()};
    const QString stored = hdidstore::identifier(hdidstore::Generation::Second);
    hdidstore::Recalculation change;
    change.identifier = hardware::identifierOf(hardware.diskText, hardware.transportText);
    if (stored.isEmpty()) {
        const QString older = hdidstore::olderIdentifier();
        // If an older identifier exists it replaces the fresh digest and the reason is kTakenOver;
        // without one the fresh digest is stored under kNewDigest.
        change.reason = QLatin1String(older.isEmpty() ? kNewDigest : kTakenOver);
        if (!older.isEmpty())
            change.identifier = older;
    } else if (hdidstore::verification().isEmpty()) {
        change.reason = QLatin1String(kVerificationMissing);
    } else if (!verifies(hdidstore::verification(), hardware)) {
        change.reason = QLatin1String(kVerificationFailed);
    } else {
        // Verification passed, so nothing is written, not even an updated verification record.
        return;
    }
    // Each recalculation stores the current verification, so the next run checks against this
    // hardware.
    change.verification = verificationOf(hardware);
    // Year, month and day are written without leading zeros, then ";" and the verification text.
    change.hardware = QString::asprintf("%d-%d-%d;", today.year(), today.month(), today.day()) +
                      change.verification;
    hdidstore::storeRecalculation(change);
}

} // namespace

KHdid3Manager::KHdid3Manager(Options options)
    : KHdidManagerBase(std::move(options), hdidstore::Generation::Second, kMutexName, true)
{}

KHdid3Manager &KHdid3Manager::instance()
{
    // A function-local static, built on the first call with thread-safe initialisation.
    static KHdid3Manager manager;
    return manager;
}

std::function<void()> KHdid3Manager::computation(const QDate &today) const
{
    // The survey is built now from the options' sources and copied into the task, which runs
    // detached and may outlive this call.
    const KHardwareSurvey survey(options().sources);
    return [survey, today] {
        recalculate(survey, today);
    };
}
