/*
 * Checks the system clock against SNTP servers and repairs it. detect asks the servers in order,
 * stores the answer and starts a monotonic timer, then compares the answer with the clock. repair
 * asks again and sets the clock only when answersAgree accepts the new answer against the stored
 * one and against the build date. repair therefore depends on a detect on the same object that got
 * an answer.
 */
#include "diagnosis/network/ksystemtimediagnosis.h"

#include "diagnosis/network/kendpointlist.h"
#include "engine/endpoints.h"
#include "engine/kdiagnosisevidence.h"

#include <QLocale>
#include <QLoggingCategory>

#include <cstdlib>

namespace {

Q_LOGGING_CATEGORY(lcSystemTime, "nimbrel.network.systemtime")

// Minute readings this far apart or more mean a wrong clock.
constexpr int kMinuteTolerance = 6;
// Answers come in whole seconds.
constexpr qint64 kAnswerToleranceMs = 1000;

// Compared field by field as the two clocks read, seconds left out: 10:59 and 11:00 differ in
// the hour and so count as apart, while 10:20:59 and 10:25:00 do not.
bool clocksDisagree(const QDateTime &network, const QDateTime &system)
{
    if (network.date() != system.date() || network.time().hour() != system.time().hour())
        return true;
    // Within the same date and hour, a gap of 6 minutes or more counts as wrong. 10:20 against
    // 10:26 is wrong; 10:20 against 10:25 is not.
    return std::abs(network.time().minute() - system.time().minute()) >= kMinuteTolerance;
}

} // namespace

const QStringList &KSystemTimeSetup::defaultServers()
{
    // The static local is built once, on the first call.
    static const QStringList servers = endpointList(endpoints::kTimeServers);
    return servers;
}

QDateTime KSystemTimeSetup::buildDate()
{
    // "Mmm dd yyyy", the day padded with a space.
    static const QDate date = QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(),
                                                  QStringLiteral("MMM d yyyy"));
    // If parsing failed, the date-time is invalid, and answersAgree then refuses every repair.
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

KSystemTimeDiagnosis::KSystemTimeDiagnosis(KSystemTimeSetup setup, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_setup(std::move(setup))
{}

KSystemTimeDiagnosis::~KSystemTimeDiagnosis() = default;

KDiagnosisType KSystemTimeDiagnosis::type() const
{
    return SystemTimeDiagnosis;
}

KProblemType KSystemTimeDiagnosis::detect()
{
    QDateTime network;
    // Cleared first so that a failed detect leaves no earlier answer for repair to trust.
    m_detectAnswer = QDateTime();
    QString server;
    if (!queryNetworkTime(network, &server)) {
        evidence::notMeasured(
            QStringLiteral("no time server answered (%1 tried)").arg(m_setup.servers.size()));
        return NoProblem;
    }
    m_detectAnswer = network;
    m_sinceDetectAnswer.start();
    // A missing reader counts as an unreadable clock.
    const QDateTime system = m_setup.clock.read ? m_setup.clock.read() : QDateTime();
    if (!system.isValid()) {
        evidence::notMeasured(QStringLiteral("the system clock could not be read"));
        return NoProblem;
    }
    qCDebug(lcSystemTime) << "network time" << network << "system time" << system;
    evidence::fact(QStringLiteral("time_server"), server);
    evidence::fact(QStringLiteral("network_time"), network.toString(Qt::ISODate));
    evidence::fact(QStringLiteral("system_time"), system.toUTC().toString(Qt::ISODate));
    // Positive when the system clock is ahead; the server's time has whole seconds only.
    evidence::fact(QStringLiteral("clock_offset_s"), network.secsTo(system));
    // Both sides are compared in UTC.
    return clocksDisagree(network, system.toUTC()) ? SystemTimeProblem_TimeError : NoProblem;
}

KRepairType KSystemTimeDiagnosis::repair()
{
    if (!isLastProblem(SystemTimeProblem_TimeError))
        return NoMethod;
    QDateTime network;
    // The setter runs only after a fresh answer passes answersAgree. A missing setter counts as
    // refused.
    if (queryNetworkTime(network) && answersAgree(network) && m_setup.clock.set &&
        m_setup.clock.set(network))
        return SystemTimeMethod_AdjustTime;
    qCDebug(lcSystemTime) << "clock not set";
    return CertificateProblem_ContactCustomerService;
}

bool KSystemTimeDiagnosis::answersAgree(const QDateTime &repairAnswer) const
{
    if (!m_detectAnswer.isValid() || !m_sinceDetectAnswer.isValid())
        return false;
    const qint64 apartMs = qAbs(m_detectAnswer.msecsTo(repairAnswer));
    // Example: the detect got 10:00:00 and repair runs 40,000 ms later. An answer of 10:00:41 is
    // 41,000 ms apart and passes; 10:00:42 is refused.
    if (apartMs > m_sinceDetectAnswer.elapsed() + kAnswerToleranceMs) {
        qCWarning(lcSystemTime) << "time servers answered" << m_detectAnswer << "then"
                                << repairAnswer;
        return false;
    }
    // An invalid earliest time refuses every answer.
    if (!m_setup.earliestTime.isValid() || repairAnswer < m_setup.earliestTime) {
        qCWarning(lcSystemTime) << "time servers answered" << repairAnswer
                                << "before this program was built";
        return false;
    }
    return true;
}

bool KSystemTimeDiagnosis::querySntpTime(const QString &server, QDateTime &utc) const
{
    // A fresh client is made for each server with the setup's port and timeouts.
    const KSntpClient client(m_setup.port, m_setup.connectTimeoutMs, m_setup.receiveTimeoutMs);
    return client.query(server, utc);
}

bool KSystemTimeDiagnosis::queryNetworkTime(QDateTime &utc, QString *server) const
{
    // The servers are tried in order. A failed query leaves utc alone, and an empty list gives
    // false.
    for (const QString &candidate : m_setup.servers) {
        if (querySntpTime(candidate, utc)) {
            if (server)
                *server = candidate;
            return true;
        }
    }
    return false;
}
