/*
 * Checks whether IPv6 to the cloud office host works and, if it does not, raises the system's
 * preference for IPv4-mapped addresses. detect resolves the host. Only when an IPv6 address comes
 * back does it ping the service and then try a TCP connection; either failure is reported as
 * ProtocolIPv6Detected. repair runs netsh elevated through the shell with the prefix-policy
 * arguments, and only when the system tool folder is known. Each step blocks the calling thread.
 */
#include "diagnosis/network/kprotocolpolicydiagnosis.h"

#include <QDir>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "engine/endpoints.h"
#include "engine/kreplywait.h"
#include "engine/ktcpconnectwait.h"
#include "platform/systemdirectory.h"

namespace {

Q_LOGGING_CATEGORY(lcProtocolPolicy, "nimbrel.network.protocolpolicy")

const char kPingPath[] = "/api/ping";
// Sent as the "t" query parameter of the ping.
const char kPingTag[] = "u";
// Gives the IPv4-mapped prefix precedence 60 and label 4, above native IPv6.
const char kPrefixPolicyParameters[] = "interface ipv6 set prefixpolicy ::ffff:0:0/96 60 4";

} // namespace

KProtocolPolicyDiagnosis::Options::Options()
    : host(QString::fromLatin1(endpoints::kCloudOfficeHost))
    , pingBase(QString::fromLatin1(endpoints::kCloudOfficeHttps))
{}

KProtocolPolicyDiagnosis::KProtocolPolicyDiagnosis(QObject *parent)
    : KProtocolPolicyDiagnosis(Options(), parent)
{}

KProtocolPolicyDiagnosis::KProtocolPolicyDiagnosis(const Options &options, QObject *parent)
    : KNetworkDiagnosis(parent)
    , m_options(options)
{}

KProtocolPolicyDiagnosis::~KProtocolPolicyDiagnosis() = default;

KDiagnosisType KProtocolPolicyDiagnosis::type() const
{
    return ProtocolPolicyDiagnosis;
}

KProblemType KProtocolPolicyDiagnosis::detect()
{
    // Only a proven IPv6 path that does not work is a problem: no IPv6 address, or no answer
    // from the resolver at all, leaves nothing to blame.
    if (!hasIpv6Address())
        return NoProblem;
    qCDebug(lcProtocolPolicy, "IPV6 Detected.");

    // The TCP check runs only after the ping was answered, so a failed ping saves the connect
    // time-out.
    if (!pingService(m_options.pingBase, QString::fromLatin1(kPingTag)))
        return ProtocolIPv6Detected;
    if (!isPortConnectable()) {
        qCDebug(lcProtocolPolicy).noquote()
            << QStringLiteral("IPV6 Connect ") + m_options.host + QStringLiteral(" timeout");
        return ProtocolIPv6Detected;
    }
    return NoProblem;
}

KRepairType KProtocolPolicyDiagnosis::repair()
{
    if (!isLastProblem(ProtocolIPv6Detected))
        return NoMethod;
    tessrt::kunsafe::KShellExecuteInfo launch = prefixPolicyLaunch();
    // Without the system folder the path would be relative to the current drive or folder, and
    // whatever netsh.exe sits there would run elevated.
    if (launch.file.isEmpty())
        return NoMethod;
    // A true result only tells that the launch went through; whether netsh actually changed the
    // policy is not checked.
    return tessrt::kunsafe::KShellExecuteExW(&launch) ? ProtocolMethod_SetPrefixPolicy : NoMethod;
}

bool KProtocolPolicyDiagnosis::pingService(const QString &base, const QString &tag) const
{
    QString address = base + QLatin1String(kPingPath);
    if (!tag.isEmpty())
        address += QStringLiteral("?t=") + tag;

    // A fresh manager per ping, so no connection is shared between calls.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(address)));
    if (!reply)
        return false;

    bool answered = false;
    // On time-out, answered stays false, so a slow service counts the same as one that failed.
    if (!waitForReply(reply, m_options.pingTimeoutMs))
        qCDebug(lcProtocolPolicy, "IPV6 Access upload ping timeout.");
    else
        answered = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return answered;
}

QString KProtocolPolicyDiagnosis::systemToolDirectory()
{
    return QString::fromStdString(platform::system::systemToolDirectory());
}

tessrt::kunsafe::KShellExecuteInfo KProtocolPolicyDiagnosis::prefixPolicyLaunch()
{
    tessrt::kunsafe::KShellExecuteInfo launch;
    launch.size = sizeof(launch);
    // runas asks for elevation through the system prompt, and the no-UI flag suppresses the
    // shell's error dialogs.
    launch.mask = tessrt::kunsafe::kSeeMaskNoAsync | tessrt::kunsafe::kSeeMaskFlagNoUi;
    launch.verb = QStringLiteral("runas");
    const QString directory = systemToolDirectory();
    // When the folder is unknown the file stays empty, and repair then refuses to launch.
    if (!directory.isEmpty())
        launch.file = QDir::toNativeSeparators(directory + QStringLiteral("/netsh.exe"));
    launch.parameters = QString::fromLatin1(kPrefixPolicyParameters);
    launch.show = tessrt::kunsafe::kSwShowNormal;
    return launch;
}

bool KProtocolPolicyDiagnosis::hasIpv6Address() const
{
    // fromName blocks until the resolver answers. A host that also has IPv4 addresses still
    // counts, since one IPv6 address is enough.
    const QHostInfo info = QHostInfo::fromName(m_options.host);
    if (info.error() != QHostInfo::NoError)
        return false;
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            return true;
    }
    return false;
}

bool KProtocolPolicyDiagnosis::isPortConnectable() const
{
    QString error;
    // The error text is discarded; only a connection made within the time-out counts.
    return connectsWithin(m_options.host, m_options.port, m_options.connectTimeoutMs, error);
}
