#pragma once

#include "runtime/kregistrysettings.h"

namespace tessrt {

// The suite's common per-user settings (HKEY_CURRENT_USER\Software\Quenlow\Office\6.0\Common).
class KCommonSettings : public KRegistrySettings
{
    Q_OBJECT
public:
    explicit KCommonSettings(QObject *parent = nullptr);
};

} // namespace tessrt
