#pragma once

#include "engine/kdiagnosistoolbase.h"

class KGenuineIpListMgr;

// Finds an address pinned by the suite's DNS hook ("bestIp") for a service host that is not
// one of the host's genuine addresses, and repairs it by clearing every pinned address.
class KDnsDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        KGenuineIpListMgr *genuineIps = nullptr; // null: the process-wide list
    };

    explicit KDnsDiagnosis(QObject *parent = nullptr);
    explicit KDnsDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KDnsDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

private:
    const KGenuineIpListMgr &genuineIps() const;

    Options m_options;
};
