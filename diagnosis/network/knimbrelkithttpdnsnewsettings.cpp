/*
 * Opens the per-user registry settings and enters the DNS hook group, so every key read or written
 * is relative to it.
 */
#include "diagnosis/network/knimbrelkithttpdnsnewsettings.h"

KNimbrelKitHttpDnsNewSettings::KNimbrelKitHttpDnsNewSettings(QObject *parent)
    : tessrt::KRegistrySettings(QSettings::UserScope, QStringLiteral("Quenlow"),
                                QStringLiteral("Office"), parent)
{
    beginGroup(QStringLiteral("6.0/Common/hookdnsnew"));
}
