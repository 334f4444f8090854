#pragma once

#include "runtime/kregistrysettings.h"

namespace tessrt {

// The suite's common settings (HKEY_CURRENT_USER\Software\Quenlow\Office\6.0\Common). The
// suite also keeps machine-wide values under the same key of HKEY_LOCAL_MACHINE, which the
// system scope reads.
class KCommonSettings : public KRegistrySettings
{
    Q_OBJECT
public:
    explicit KCommonSettings(QObject *parent = nullptr);
    explicit KCommonSettings(QSettings::Scope scope, QObject *parent = nullptr);

    // The registry key of these settings, for callers that address the store directly.
    static QString registryKey(QSettings::Scope scope = QSettings::UserScope);
};

} // namespace tessrt
