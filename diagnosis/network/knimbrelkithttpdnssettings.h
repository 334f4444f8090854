#pragma once

#include "runtime/kregistrysettings.h"

// This program's cache of the last HTTPDNS answer, opened inside its group "httpdns"
// (HKEY_CURRENT_USER\Software\Quenlow\Office\6.0\plugins\knimbrel\httpdns): "lastupdate", the
// local time of the answer in Qt's TextDate form, and one sub-group per host with its
// addresses as "0", "1", ... in order.
class KNimbrelKitHttpDnsSettings : public tessrt::KRegistrySettings
{
    Q_OBJECT
public:
    explicit KNimbrelKitHttpDnsSettings(QObject *parent = nullptr);
};
