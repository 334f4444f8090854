#pragma once

#include "runtime/kregistrysettings.h"

// The suite's DNS hook settings, opened inside their group "hookdnsnew"
// (HKEY_CURRENT_USER\Software\Quenlow\Office\6.0\Common\hookdnsnew): one sub-group per host,
// whose value "bestIp" pins the address the hook prefers for it.
class KNimbrelKitHttpDnsNewSettings : public tessrt::KRegistrySettings
{
    Q_OBJECT
public:
    explicit KNimbrelKitHttpDnsNewSettings(QObject *parent = nullptr);
};
