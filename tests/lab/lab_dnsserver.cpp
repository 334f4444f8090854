#include "tests/lab/lab_dnsserver.h"

#include <QHostAddress>

namespace lab {

QString DnsServer::executable()
{
    return ServerProcess::find(QStringLiteral("dnsmasq"));
}

bool DnsServer::resolverIsOurs()
{
    // Only this exact text counts as pointing the resolver at the lab server.
    return qEnvironmentVariable("NIMBREL_TEST_RESOLVER") == QLatin1String("127.0.0.1");
}

void DnsServer::addRecords(const QString &name, const QStringList &addresses)
{
    // Calls for the same name append, so that name answers with every address given.
    m_records[name].append(addresses);
}

bool DnsServer::start()
{
    QStringList arguments{QStringLiteral("--keep-in-foreground"),
                          QStringLiteral("--conf-file=/dev/null"),
                          QStringLiteral("--no-resolv"),
                          QStringLiteral("--no-hosts"),
                          QStringLiteral("--bind-interfaces"),
                          QStringLiteral("--listen-address=127.0.0.1"),
                          QStringLiteral("--port=53"),
                          QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("pid"))};
    for (auto it = m_records.constBegin(); it != m_records.constEnd(); ++it) {
        for (const QString &address : it.value())
            arguments << QStringLiteral("--address=/%1/%2").arg(it.key(), address);
    }
    // The options are fixed here, so records added after start() have no effect.
    return m_process.start(executable(), arguments, QHostAddress(QHostAddress::LocalHost), 53);
}

} // namespace lab
