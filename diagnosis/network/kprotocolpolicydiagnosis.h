#pragma once

#include <QString>

#include "diagnosis/network/knetworkdiagnosis.h"
#include "runtime/kshellexecute.h"

// Finds a cloud office host that resolves to IPv6 but is not served over it, and repairs that
// by letting the system prefer IPv4-mapped addresses over native IPv6.
class KProtocolPolicyDiagnosis : public KNetworkDiagnosis
{
    Q_OBJECT
public:
    // What a test replaces; the defaults are the production values.
    struct Options
    {
        QString host;             // bare host name that is resolved and connected to
        QString pingBase;         // base URL of the service ping
        quint16 port = 80;        // port of the connection check
        int pingTimeoutMs = 3000; // wait for the ping's answer
        int connectTimeoutMs = 3000;
        Options();
    };

    explicit KProtocolPolicyDiagnosis(QObject *parent = nullptr);
    explicit KProtocolPolicyDiagnosis(const Options &options, QObject *parent = nullptr);
    ~KProtocolPolicyDiagnosis() override;

    KDiagnosisType type() const override;
    KProblemType detect() override;
    KRepairType repair() override;

    // GET base + "/api/ping" (+ "?t=" + tag when the tag is not empty): true when the answer
    // came within the ping time-out without a network error (an HTTP error status is one).
    bool pingService(const QString &base, const QString &tag) const;

    // The folder of the system's command-line tools for this process; empty when unknown.
    static QString systemToolDirectory();

    // The elevated netsh launch that puts IPv4-mapped addresses above native IPv6.
    static tessrt::kunsafe::KShellExecuteInfo prefixPolicyLaunch();

private:
    bool hasIpv6Address() const;
    bool isPortConnectable() const;

    Options m_options;
};
