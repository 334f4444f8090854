#pragma once

#include "runtime/kregistrysettings.h"

namespace tessrt {

// The cloud service's settings (HKEY_CURRENT_USER\Software\Quenlow\orvocloud).
class KOrvoCloudSettings : public KRegistrySettings
{
    Q_OBJECT
public:
    explicit KOrvoCloudSettings(QObject *parent = nullptr);

    // The registry key of these settings, for callers that address the store directly.
    static QString registryKey();
};

} // namespace tessrt
