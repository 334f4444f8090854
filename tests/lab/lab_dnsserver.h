#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/lab/lab_serverprocess.h"

namespace lab {

// The system's dnsmasq as the resolver's DNS server: port 53 of 127.0.0.1, answering the
// given names with the given A and AAAA records and nothing else (no upstream, no hosts
// file), so other names fail to resolve. Only where the test's own resolver configuration
// names 127.0.0.1 (see tests/common/resolver-run.sh) do lookups reach it.
class DnsServer
{
public:
    static QString executable();
    // True when this process runs where resolver-run.sh pointed the resolver at 127.0.0.1.
    static bool resolverIsOurs();

    // Before start(): the addresses one name answers with.
    void addRecords(const QString &name, const QStringList &addresses);

    bool start();
    void stop() { m_process.stop(); }
    QString errorText() const { return m_process.errorText(); }

private:
    QTemporaryDir m_dir;
    QMap<QString, QStringList> m_records;
    ServerProcess m_process;
};

} // namespace lab
