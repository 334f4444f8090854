#pragma once

#include <functional>
#include <memory>

#include "engine/kdiagnosistoolbase.h"
#include "platform/firewallpolicy.h"

// Asks the system firewall, profile by profile, whether it is on without an enabled rule for
// the suite's main program. It repairs nothing: the user is told how to adjust the firewall.
class KFirewallDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    using PolicyFactory = std::function<std::unique_ptr<platform::firewall::ProfilePolicy>(
        platform::firewall::Profile)>;

    // What a test replaces; the defaults are the production values.
    struct Options
    {
        PolicyFactory createPolicy; // the system's firewall policy
        Options();
    };

    explicit KFirewallDiagnosis(QObject *parent = nullptr);
    explicit KFirewallDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KFirewallDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

private:
    Options m_options;
};
