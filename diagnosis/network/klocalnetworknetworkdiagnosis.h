#pragma once

#include <vector>

#include <QStringList>

#include "diagnosis/network/knetworkdiagnosis.h"
#include "diagnosis/network/ktcpprobesettings.h"
#include "platform/interfacecounters.h"

// Does this computer move any traffic at all? Watches the byte counters of every interface for a
// moment and, only when nothing moved, tries to reach a public web site.
class KLocalNetworkNetworkDiagnosis : public KNetworkDiagnosis
{
    Q_OBJECT
public:
    using InterfaceRows = std::vector<platform::net::InterfaceOctets>;

    // What a test replaces; the defaults are the production values.
    struct Options
    {
        QStringList sites; // plain HTTP URLs, tried last first
        KTcpProbeSettings probe;
        int samplePauseMs = 1000; // between the two readings of the counters
        Options();
    };

    explicit KLocalNetworkNetworkDiagnosis(QObject *parent = nullptr);
    explicit KLocalNetworkNetworkDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KLocalNetworkNetworkDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // True when at least one site accepts a TCP connection, trying the sites last first and
    // stopping at the first that does.
    bool isAnySiteConnectable() const;

    // True when a TCP connection to the host of `url` (the part after the first "//", or all of
    // it) could be made within the probe's attempts. A failed name lookup is a failed attempt.
    static bool isHostConnectable(const QString &url,
                                  const KTcpProbeSettings &probe = KTcpProbeSettings());

    // True when the received or the sent total differs between two readings of the interface
    // table. The totals are 32-bit sums that wrap, so a counter that wrapped in between still
    // shows as a change.
    static bool countersMoved(const InterfaceRows &first, const InterfaceRows &second);

    // The public site's bare domain, then the same domain with the www label.
    static const QStringList &publicSites();

private:
    Options m_options;
};
