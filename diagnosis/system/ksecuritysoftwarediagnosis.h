#pragma once

#include <QString>

#include <functional>

#include "engine/kdiagnosistoolbase.h"

// Recognises security, network filter and document-encryption products by their running
// processes, when the account library failed recently while the account service itself answers:
// then something on the machine intercepts the suite. The repair only chooses the advice.
class KSecuritySoftwareDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        QString accountService;    // base address of the account service
        int probeTimeoutMs = 5000; // wait for the account service's answer
        QString configIniPath;     // Config.ini with the switches, beside the executable
        // Seconds since 1970 for the age of the account library's recorded error.
        std::function<qint64()> now;
        Options();
    };

    explicit KSecuritySoftwareDiagnosis(QObject *parent = nullptr);
    explicit KSecuritySoftwareDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KSecuritySoftwareDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // The software index (1 to 16) of the running product that matters most: an encryption
    // product first, then, with its switch on, a security product, then, with both switches
    // on, a low-priority one; within a class the one whose executable name sorts first. 0 when
    // none runs or no process list can be taken.
    int findSecuritySoftware() const;

private:
    bool isSwitchOn(const char *key, bool pluginDefault, bool fileDefault) const;

    Options m_options;
};
