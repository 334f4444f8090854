#pragma once

#include "runtime/kregistrysettings.h"

namespace tessrt {

// The suite's plug-in settings; this program's own group is "knimbrel"
// (HKEY_CURRENT_USER\Software\Quenlow\Office\6.0\plugins).
class KPluginsSettings : public KRegistrySettings
{
    Q_OBJECT
public:
    explicit KPluginsSettings(QObject *parent = nullptr);

    // The registry key of these settings, for callers that address the store directly.
    static QString registryKey();
};

} // namespace tessrt
