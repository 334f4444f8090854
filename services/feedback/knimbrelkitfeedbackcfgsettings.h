#pragma once

#include "runtime/kregistrysettings.h"

// The feedback configuration's cache: this program's "feedbackconfig" group of the suite's
// plug-in settings (HKEY_CURRENT_USER\Software\Quenlow\Office\6.0\plugins\knimbrel), entered on
// construction, so that keys and remove(QString()) address the cache itself.
class KNimbrelKitFeedBackCfgSettings : public tessrt::KRegistrySettings
{
    Q_OBJECT
public:
    explicit KNimbrelKitFeedBackCfgSettings(QObject *parent = nullptr);
};
