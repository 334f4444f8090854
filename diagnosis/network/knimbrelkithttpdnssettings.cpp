/*
 * Opens the per-user registry settings and enters this program's HTTPDNS cache group, so every key
 * is relative to it.
 */
#include "diagnosis/network/knimbrelkithttpdnssettings.h"

KNimbrelKitHttpDnsSettings::KNimbrelKitHttpDnsSettings(QObject *parent)
    : tessrt::KRegistrySettings(QSettings::UserScope, QStringLiteral("Quenlow"),
                                QStringLiteral("Office"), parent)
{
    beginGroup(QStringLiteral("6.0/plugins/knimbrel/httpdns"));
}
