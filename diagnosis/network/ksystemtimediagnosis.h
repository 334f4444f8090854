#pragma once

#include "diagnosis/network/ksntpclient.h"
#include "diagnosis/network/ksystemclock.h"
#include "engine/kdiagnosistoolbase.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>

// Which time servers the diagnosis asks, how long it waits, and which clock it reads and sets.
// The engine uses the defaults.
struct KSystemTimeSetup
{
    // The public time servers in the order they are asked; built once.
    static const QStringList &defaultServers();
    // The start (UTC) of the day this program was built: no true time lies before it.
    static QDateTime buildDate();

    QStringList servers = defaultServers();
    quint16 port = KSntpClient::kDefaultPort;
    int connectTimeoutMs = KSntpClient::kDefaultConnectTimeoutMs;
    int receiveTimeoutMs = KSntpClient::kDefaultReceiveTimeoutMs;
    KSystemClock clock = KSystemClock::platformClock();
    // The repair sets no time before this.
    QDateTime earliestTime = buildDate();
};

// Compares the system clock with the time of public time servers; the repair sets the clock
// to the servers' time. SNTP is unauthenticated, so the repair sets it only when the servers
// answer it as they answered the detect (allowing for the time that passed) and the answer is no
// earlier than the program itself.
class KSystemTimeDiagnosis : public KDiagnosisToolBase
{
    Q_OBJECT
public:
    explicit KSystemTimeDiagnosis(KSystemTimeSetup setup = KSystemTimeSetup(),
                                  QObject *parent = nullptr);
    ~KSystemTimeDiagnosis() override;

    KDiagnosisType type() const override;
    // An unreachable time service is not a clock problem: no answer gives NoProblem.
    KProblemType detect() override;
    KRepairType repair() override;

    // One exchange with one server; true with `utc` set when it gave a usable time.
    bool querySntpTime(const QString &server, QDateTime &utc) const;
    // The servers in order; true at the first that gives a time, false when none does.
    // `server`, when given, names the one that answered.
    bool queryNetworkTime(QDateTime &utc, QString *server = nullptr) const;

private:
    bool answersAgree(const QDateTime &repairAnswer) const;

    KSystemTimeSetup m_setup;
    // The detect's answer and a monotonic timer started when it came.
    QDateTime m_detectAnswer;
    QElapsedTimer m_sinceDetectAnswer;
};
