#pragma once

#include <array>

#include <QStringList>

#include "diagnosis/network/knetworkdiagnosis.h"
#include "diagnosis/network/ktcpprobesettings.h"

// Checks that the hosts the account sign-in depends on accept TCP connections, group by group,
// and names the first group that fails so that the user learns which kind of host is blocked.
class KOrvoNetworkNetworkDiagnosis : public KNetworkDiagnosis
{
    Q_OBJECT
public:
    // Plain HTTP URLs in report order: service hosts, CDN and storage hosts, the plug-in
    // download host, Aliyun cloud hosts.
    using HostGroups = std::array<QStringList, 4>;

    // What a test replaces; the defaults are the production values.
    struct Options
    {
        HostGroups groups;
        KTcpProbeSettings probe;
        Options();
    };

    explicit KOrvoNetworkNetworkDiagnosis(QObject *parent = nullptr);
    explicit KOrvoNetworkNetworkDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KOrvoNetworkNetworkDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // True when every host of `hosts` is reachable (an empty list is). Probes the last entry
    // first and stops at the first host that cannot be reached.
    bool areAllHostsConnectable(const QStringList &hosts) const;

    static const HostGroups &defaultHostGroups();

private:
    Options m_options;
};
