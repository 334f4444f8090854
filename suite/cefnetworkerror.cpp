#include "suite/cefnetworkerror.h"

#include <QDateTime>
#include <QStringList>

#include "runtime/kpluginssettings.h"

namespace {

// A record older than this no longer explains a failure now.
constexpr quint64 kRecentSeconds = 86400;

QString readRecord()
{
    tessrt::KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("klumoaccountsdk"));
    settings.beginGroup(QStringLiteral("networkerror"));
    settings.beginGroup(QStringLiteral("cef"));
    const QString record = settings.value(QStringLiteral("common")).toString();
    settings.endGroup();
    settings.endGroup();
    settings.endGroup();
    return record;
}

} // namespace

int readRecentCefNetworkError(qint64 nowSecsSinceEpoch)
{
    const QStringList parts = readRecord().split(QLatin1Char('|'));
    if (parts.size() < 2)
        return kNoRecentCefNetworkError;
    // Unparsable parts read as 0: no code, or a record from 1970.
    const int code = parts.at(0).toInt();
    const quint64 recorded = parts.at(1).toULongLong();
    const quint64 now = quint64(qMax<qint64>(nowSecsSinceEpoch, 0));
    // A time after now has not aged at all.
    const bool stale = recorded < now && now - recorded > kRecentSeconds;
    if (code == 0 || stale)
        return kNoRecentCefNetworkError;
    return code;
}

int readRecentCefNetworkError()
{
    return readRecentCefNetworkError(QDateTime::currentSecsSinceEpoch());
}
