/*
 * Enters the cache's group in the constructor, so that every key an instance reads or writes, and
 * remove(QString()), is relative to that group.
 */
#include "services/feedback/knimbrelkitfeedbackcfgsettings.h"

KNimbrelKitFeedBackCfgSettings::KNimbrelKitFeedBackCfgSettings(QObject *parent)
    : KRegistrySettings(QSettings::UserScope, QStringLiteral("Quenlow"), QStringLiteral("Office"),
                        parent)
{
    beginGroup(QStringLiteral("6.0/plugins/knimbrel/feedbackconfig"));
}
