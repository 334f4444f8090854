#include "hardware/khardwareidentifiers.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace hardware {

namespace {

// Both identifiers derive from the operating system's own machine identity (machine-id on
// Linux, the machine GUID on Windows) until the disk and adapter readers exist; the salt keeps
// the two apart. Reading it never blocks, so the time-out is never reached.
QString machineDigest(const QByteArray &salt)
{
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (machine.isEmpty())
        return QString();
    return QString::fromLatin1(
        QCryptographicHash::hash(salt + machine, QCryptographicHash::Md5).toHex());
}

} // namespace

QString firstIdentifier(int)
{
    return machineDigest(QByteArrayLiteral("hdid|"));
}

QString secondIdentifier(int)
{
    return machineDigest(QByteArrayLiteral("hdid3|"));
}

} // namespace hardware
