/*
 * Tests the system time diagnosis against local SNTP responders, a real chronyd and the platform
 * clock. A ClockProbe gives the diagnosis a fixed reading and records every time it is asked to
 * set, so detect and repair can be checked without touching the real clock. labSetup wires
 * servers, port, short timeouts and that clock into a KSystemTimeSetup. LabServers puts one
 * responder per 127.0.0.x address on a shared port, and their request counts show which servers
 * detect and repair asked. main doubles as a child process that, lacking the right to set the
 * clock, runs a detect and a repair with the real setter and prints the result names for
 * refusedClockSetIsReported.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include "diagnosis/network/ksystemtimediagnosis.h"
#include "engine/kdiagnosistranslate.h"
#include "platform/systemclock.h"
#include "tests/lab/lab_sntpchronyd.h"
#include "tests/lab/lab_sntpresponder.h"
#include "tests/lab/labports.h"

// A time server of a test: how it answers, or nothing listening at all.
using ServerKind = std::optional<lab::SntpAnswer>;
// These declarations let QTest data columns and QFETCH carry answer kinds and lists of server
// kinds.
Q_DECLARE_METATYPE(lab::SntpAnswer)
Q_DECLARE_METATYPE(QList<ServerKind>)

namespace {

// As argv[1], followed by a port in argv[2], it makes main run setClockWithoutRight instead of the
// tests.
const char kRefusedSetChild[] = "--set-clock-without-right";
// Loopback answers come at once; only silent servers wait this out.
const int kTimeoutMs = 1000;
// How long the parent waits for the child process to finish.
const int kChildTimeoutMs = 30000;
// Seconds between the NTP epoch and the Unix epoch, used to turn Unix seconds into the request's
// seconds field.
const qint64 kSecondsFrom1900To1970 = Q_INT64_C(2208988800);
// Bit index of the right to set the clock in the capability masks of /proc/self/status.
const int kCapSysTime = 25;

// The inputs end in Z, so toUTC only fixes the time spec; unparsable text gives an invalid
// QDateTime.
QDateTime utc(const char *isoText)
{
    return QDateTime::fromString(QString::fromLatin1(isoText), Qt::ISODate).toUTC();
}

// A clock that reads a chosen time and records what it is set to, never the real one.
struct ClockProbe
{
    // Every read returns this same value; it does not advance while a test runs.
    QDateTime reading;
    // Each time the setter received, in call order; an empty list proves that the clock was never
    // set.
    QList<QDateTime> settings;

    // The lambdas capture this, so the probe must outlive any diagnosis built from the returned
    // clock; the setter always reports success.
    KSystemClock clock()
    {
        return KSystemClock{[this] { return reading; },
                            [this](const QDateTime &time) {
                                settings << time;
                                return true;
                            }};
    }
};

// Both timeouts are kTimeoutMs, so every silent server costs about a second.
KSystemTimeSetup labSetup(const QStringList &servers, quint16 port, const KSystemClock &clock)
{
    KSystemTimeSetup setup;
    setup.servers = servers;
    setup.port = port;
    setup.connectTimeoutMs = kTimeoutMs;
    setup.receiveTimeoutMs = kTimeoutMs;
    setup.clock = clock;
    // The fixed times of the tests stay believable whenever the program was built.
    setup.earliestTime = utc("2000-01-01T00:00:00Z");
    return setup;
}

// Time servers on 127.0.0.1, 127.0.0.2, ... sharing one port, as real servers share port 123.
struct LabServers
{
    // One responder per kind, even a closed one, so requests() can be asked about every index.
    std::vector<std::unique_ptr<lab::SntpResponder>> responders;
    QStringList addresses;
    // The port all responders share; zero until tryStart finds one.
    quint16 port = 0;

    // Server i answers times[i] (the real time when missing).
    bool start(const QList<ServerKind> &kinds, const QList<QDateTime> &times = {})
    {
        // Another test may hold the chosen port on one of the addresses; pick again then.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (tryStart(kinds, times))
                return true;
        }
        return false;
    }

    // at() throws for an index past the list of responders.
    int requests(int server) const { return responders.at(std::size_t(server))->requestCount(); }

private:
    // The first responder that starts binds with port 0, and its port becomes everyone's. Later
    // ones must bind that same port on their own address; any failure discards all of them and
    // returns false, so start can try again.
    bool tryStart(const QList<ServerKind> &kinds, const QList<QDateTime> &times)
    {
        responders.clear();
        addresses.clear();
        port = 0;
        for (int i = 0; i < kinds.size(); ++i) {
            const QHostAddress address(QStringLiteral("127.0.0.%1").arg(i + 1));
            addresses << address.toString();
            responders.push_back(std::make_unique<lab::SntpResponder>(
                kinds[i].value_or(lab::SntpAnswer::Silent), times.value(i)));
            if (!kinds[i])
                continue;
            if (!responders.back()->start(address, port))
                return false;
            port = responders.back()->port();
        }
        // If no server listens at all, a free UDP port still gives the setup a port to send to;
        // zero from freePort fails this try.
        if (port == 0)
            port = lab::freePort(QAbstractSocket::UdpSocket);
        return port != 0;
    }
};

// Sets the process's local time zone for one test and restores it.
class ScopedTimeZone
{
public:
    // m_wasSet is needed because qgetenv returns an empty array both for an unset and for an empty
    // TZ; tzset makes the C library reread TZ after every change.
    explicit ScopedTimeZone(const QByteArray &zone)
        : m_saved(qgetenv("TZ"))
        , m_wasSet(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

bool hasCapability(int capability)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return true; // unknown: assume the worst
    // CapEff is a hexadecimal mask, and mid(7) drops the seven characters of "CapEff:". Example:
    // "CapEff: 0000000002000000" has bit 25 set, so the result is true.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> capability) & 1;
    }
    // A missing CapEff line is treated like an unreadable file: the right is assumed present.
    return true;
}

// The child mode: a detect and a repair against the lab server at `port` with the real clock
// setter, in a process the kernel does not let set the clock. Its reading is a day behind so
// that the repair tries; the server answers the real time, so even a set that went through
// would leave the clock where it is.
int setClockWithoutRight(quint16 port)
{
    // Exit code 3 with a message on stderr lets the parent fail with this reason instead of with a
    // wrong comparison.
    if (hasCapability(kCapSysTime)) {
        std::fprintf(stderr, "this process may still set the clock\n");
        return 3;
    }
    const KSystemClock real = KSystemClock::platformClock();
    KSystemClock dayBehind = real;
    // Only read is replaced; set stays the platform setter, which is the call the kernel must
    // refuse.
    dayBehind.read = [real] {
        return real.read().addDays(-1);
    };
    KSystemTimeDiagnosis tool(labSetup({QStringLiteral("127.0.0.1")}, port, dayBehind));
    tool.runDetect();
    tool.runRepair();
    const KDiagnosisTranslate &names = KDiagnosisTranslate::instance();
    // The two result names go to stdout on separate lines, where the parent splits and compares
    // them.
    std::printf("%s\n%s\n", qPrintable(names.problemName(tool.lastProblem())),
                qPrintable(names.repairName(tool.lastRepair())));
    return 0;
}

} // namespace

class TestSystemTime final : public QObject
{
    Q_OBJECT

private slots:
    void comparesClockFieldByField_data();
    void comparesClockFieldByField();
    void usesFirstServerThatAnswers_data();
    void usesFirstServerThatAnswers();
    void repairSetsOnlyAnAgreeingAnswer_data();
    void repairSetsOnlyAnAgreeingAnswer();
    void rejectedReplyLeavesClockAlone_data();
    void rejectedReplyLeavesClockAlone();
    void noAnswerIsNoProblem_data();
    void noAnswerIsNoProblem();
    void sendsClientRequest();
    void agreesWithRealNtpServer();
    void refusedClockSetIsReported();
    void platformClockReadsUtc();
};

// The clock is compared by fields, not by elapsed time: the date and hour must match, and the
// minutes may differ by up to five. Example: 10:26:00 against 10:20:59 is 301 seconds apart but
// reads as 26 minus 20 = 6 minutes, a problem. 11:00 against 10:59 is only 60 seconds apart, yet
// the hour differs.
void TestSystemTime::comparesClockFieldByField_data()
{
    QTest::addColumn<lab::SntpAnswer>("answer");
    QTest::addColumn<QDateTime>("server");
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<KProblemType>("problem");

    const auto ok = NoProblem;
    const auto wrong = SystemTimeProblem_TimeError;
    const auto time = lab::SntpAnswer::Time;
    QTest::newRow("same minute") << time << utc("2026-03-14T10:20:30Z")
                                 << utc("2026-03-14T10:20:05Z") << ok;
    QTest::newRow("5 minutes behind")
        << time << utc("2026-03-14T10:25:00Z") << utc("2026-03-14T10:20:00Z") << ok;
    QTest::newRow("6 minutes behind")
        << time << utc("2026-03-14T10:26:00Z") << utc("2026-03-14T10:20:00Z") << wrong;
    QTest::newRow("6 minutes ahead")
        << time << utc("2026-03-14T10:20:00Z") << utc("2026-03-14T10:26:00Z") << wrong;
    QTest::newRow("5:01 apart reads as 6 minutes")
        << time << utc("2026-03-14T10:26:00Z") << utc("2026-03-14T10:20:59Z") << wrong;
    QTest::newRow("one minute across the hour")
        << time << utc("2026-03-14T11:00:00Z") << utc("2026-03-14T10:59:00Z") << wrong;
    QTest::newRow("wrong day, right hour and minute")
        << time << utc("2026-03-14T10:20:00Z") << utc("2026-03-13T10:20:00Z") << wrong;
    QTest::newRow("wrong year") << time << utc("2026-03-14T10:20:00Z")
                                << utc("2025-03-14T10:20:00Z") << wrong;
    // The 2040 answer lies past the 2036 wrap of the 32-bit seconds field, and the repair must set
    // exactly that 2040 time, so the wrapped count has to be read in the later era.
    QTest::newRow("seconds count wrapped in 2036")
        << time << utc("2040-02-29T10:20:00Z") << utc("2040-02-29T09:20:00Z") << wrong;
    // The MAC's last 8 bytes read as a day later.
    QTest::newRow("MAC after the header")
        << lab::SntpAnswer::TimeWithTrailer << utc("2026-03-14T10:20:00Z")
        << utc("2026-03-14T09:20:00Z") << wrong;
}

void TestSystemTime::comparesClockFieldByField()
{
    QFETCH(lab::SntpAnswer, answer);
    QFETCH(QDateTime, server);
    QFETCH(QDateTime, clock);
    QFETCH(KProblemType, problem);

    LabServers servers;
    QVERIFY(servers.start({answer}, {server}));
    ClockProbe probe{clock, {}};
    KSystemTimeDiagnosis tool(labSetup(servers.addresses, servers.port, probe.clock()));

    tool.runDetect();
    QCOMPARE(tool.lastProblem(), problem);
    tool.runRepair();
    // With no problem, the repair neither sets nor asks again, so the server saw one request;
    // otherwise the repair asks again and sets exactly the server's time.
    if (problem == NoProblem) {
        QCOMPARE(tool.lastRepair(), NoMethod);
        QVERIFY(probe.settings.isEmpty());
        QCOMPARE(servers.requests(0), 1);
    } else {
        QCOMPARE(tool.lastRepair(), SystemTimeMethod_AdjustTime);
        QCOMPARE(probe.settings, QList<QDateTime>{server});
        QCOMPARE(servers.requests(0), 2); // the repair asks again
    }
}

// used is the index of the first server whose reply is accepted; silence, a closed port, a stratum
// 0 reply and a short reply all make the diagnosis go on to the next server.
void TestSystemTime::usesFirstServerThatAnswers_data()
{
    QTest::addColumn<QList<ServerKind>>("kinds");
    QTest::addColumn<int>("used");

    const ServerKind time = lab::SntpAnswer::Time;
    const ServerKind silent = lab::SntpAnswer::Silent;
    const ServerKind closed = std::nullopt;
    QTest::newRow("first answers") << QList<ServerKind>{time, time} << 0;
    QTest::newRow("first silent") << QList<ServerKind>{silent, time} << 1;
    QTest::newRow("nothing listens on the first") << QList<ServerKind>{closed, time} << 1;
    QTest::newRow("first sends a kiss-o'-death")
        << QList<ServerKind>{lab::SntpAnswer::Stratum0, time} << 1;
    QTest::newRow("only the last of four")
        << QList<ServerKind>{silent, closed, lab::SntpAnswer::Short, time} << 3;
}

void TestSystemTime::usesFirstServerThatAnswers()
{
    QFETCH(QList<ServerKind>, kinds);
    QFETCH(int, used);

    // Each server answers a time of its own, an hour after the one before.
    QList<QDateTime> times;
    for (int i = 0; i < kinds.size(); ++i)
        times << utc("2026-03-14T10:20:00Z").addSecs(3600 * i);
    LabServers servers;
    QVERIFY(servers.start(kinds, times));
    // The clock reads four days before the earliest answer, so every row is a time error.
    ClockProbe probe{utc("2026-03-10T10:20:00Z"), {}};
    KSystemTimeDiagnosis tool(labSetup(servers.addresses, servers.port, probe.clock()));

    tool.runDetect();
    QCOMPARE(tool.lastProblem(), SystemTimeProblem_TimeError);
    // The evidence names the server that answered, the offset, and every server asked.
    const KDiagnosisEvidence &evidence = tool.detectEvidence();
    QVERIFY(evidence.isMeasured());
    const QJsonObject facts = evidence.toJson();
    QCOMPARE(facts.value(QStringLiteral("time_server")).toString(), servers.addresses[used]);
    // Example: with used 1 the answer is 11:20 on the 14th and the reading 10:20 on the 10th, so
    // the offset is minus 349200 seconds, four days and an hour.
    QCOMPARE(facts.value(QStringLiteral("clock_offset_s")).toDouble(),
             double(times[used].secsTo(probe.reading)));
    const QJsonArray probes = facts.value(QStringLiteral("probes")).toArray();
    QCOMPARE(probes.size(), used + 1);
    for (int i = 0; i <= used; ++i) {
        const QJsonObject asked = probes.at(i).toObject();
        QCOMPARE(asked.value(QStringLiteral("kind")).toString(), QStringLiteral("sntp"));
        QCOMPARE(asked.value(QStringLiteral("host")).toString(), servers.addresses[i]);
        QCOMPARE(asked.value(QStringLiteral("port")).toInt(), int(servers.port));
        QCOMPARE(asked.value(QStringLiteral("outcome")).toString(),
                 i == used ? QStringLiteral("reached") : QStringLiteral("failed"));
        QCOMPARE(asked.contains(QStringLiteral("error")), i != used);
        QVERIFY(asked.value(QStringLiteral("ms")).toInt() >= 0);
    }
    tool.runRepair();
    QCOMPARE(tool.lastRepair(), SystemTimeMethod_AdjustTime);
    QCOMPARE(probe.settings, QList<QDateTime>{times[used]});
    // Detect and repair each ask in list order and stop at the answer.
    for (int i = 0; i < kinds.size(); ++i)
        QCOMPARE(servers.requests(i), kinds[i] && i <= used ? 2 : 0);
}

// Within a second of the detected time the repair's answer is set, but a minute off is refused.
// With 2 s between detect and repair, 3 s later is set and 4 s is not, so the time that passed is
// allowed for. Answers before earliestTime, like 1970 or a day before the build, are refused even
// when both answers agree.
void TestSystemTime::repairSetsOnlyAnAgreeingAnswer_data()
{
    QTest::addColumn<QDateTime>("detected");
    QTest::addColumn<QDateTime>("repairAnswer");
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<bool>("fromBuildDate"); // the program's own build date as the earliest time
    QTest::addColumn<bool>("set");

    const QDateTime time = utc("2026-03-14T10:20:00Z");
    // The largest seconds count of the era after 2036.
    const QDateTime era1 = QDateTime::fromSecsSinceEpoch(
        qint64(0x7FFFFFF0) + (Q_INT64_C(1) << 32) - kSecondsFrom1900To1970, Qt::UTC);
    const QDateTime built = KSystemTimeSetup::buildDate();
    QTest::newRow("same answer") << time << time << 0 << false << true;
    QTest::newRow("a second later") << time << time.addSecs(1) << 0 << false << true;
    QTest::newRow("a second earlier") << time << time.addSecs(-1) << 0 << false << true;
    QTest::newRow("a minute later") << time << time.addSecs(60) << 0 << false << false;
    QTest::newRow("3 s later, 2 s after the detect")
        << time << time.addSecs(3) << 2000 << false << true;
    QTest::newRow("4 s later, 2 s after the detect")
        << time << time.addSecs(4) << 2000 << false << false;
    QTest::newRow("1970 after a detect 400 days ahead")
        << time.addDays(400) << utc("1970-01-01T00:00:00Z") << 0 << false << false;
    QTest::newRow("seconds 0x7FFFFFF0") << time << era1 << 0 << false << false;
    // fromBuildDate restores the default earliestTime, the build date, so a day before it fails
    // and the build date plus an hour passes.
    QTest::newRow("both a day before the build")
        << built.addDays(-1) << built.addDays(-1) << 0 << true << false;
    QTest::newRow("both on the build day")
        << built.addSecs(3600) << built.addSecs(3600) << 0 << true << true;
}

// The server answers `detected` to the detect and `repairAnswer` to the repair.
void TestSystemTime::repairSetsOnlyAnAgreeingAnswer()
{
    QFETCH(QDateTime, detected);
    QFETCH(QDateTime, repairAnswer);
    QFETCH(int, waitMs);
    QFETCH(bool, fromBuildDate);
    QFETCH(bool, set);

    LabServers servers;
    QVERIFY(servers.start({lab::SntpAnswer::Time}, {detected}));
    // A day behind whatever the detect hears, so the detect always finds a time error and the
    // repair always tries.
    ClockProbe probe{detected.addDays(-1), {}};
    KSystemTimeSetup setup = labSetup(servers.addresses, servers.port, probe.clock());
    if (fromBuildDate)
        setup.earliestTime = KSystemTimeSetup().earliestTime;
    KSystemTimeDiagnosis tool(setup);
    tool.runDetect();
    QCOMPARE(tool.lastProblem(), SystemTimeProblem_TimeError);

    // Changed between detect and repair, so only the repair's request gets repairAnswer.
    servers.responders[0]->setTime(repairAnswer);
    if (waitMs > 0)
        QTest::qSleep(waitMs);
    tool.runRepair();
    // A refused answer reports CertificateProblem_ContactCustomerService and sets nothing.
    QCOMPARE(tool.lastRepair(),
             set ? SystemTimeMethod_AdjustTime : CertificateProblem_ContactCustomerService);
    QCOMPARE(probe.settings, set ? QList<QDateTime>{repairAnswer} : QList<QDateTime>{});
}

// Each row is one way a reply is unfit: no reply, wrong length, mode, version, stratum or leap
// indicator, a zero transmit time, or an answer to another request.
void TestSystemTime::rejectedReplyLeavesClockAlone_data()
{
    QTest::addColumn<lab::SntpAnswer>("answer");

    QTest::newRow("no reply") << lab::SntpAnswer::Silent;
    QTest::newRow("47 bytes") << lab::SntpAnswer::Short;
    QTest::newRow("client mode") << lab::SntpAnswer::ClientMode;
    QTest::newRow("broadcast mode") << lab::SntpAnswer::BroadcastMode;
    QTest::newRow("version 2") << lab::SntpAnswer::Version2;
    QTest::newRow("version 5") << lab::SntpAnswer::Version5;
    QTest::newRow("stratum 0") << lab::SntpAnswer::Stratum0;
    QTest::newRow("stratum 16") << lab::SntpAnswer::Stratum16;
    QTest::newRow("leap indicator 3") << lab::SntpAnswer::Leap3;
    QTest::newRow("zero transmit time") << lab::SntpAnswer::ZeroTransmit;
    QTest::newRow("answer to another request") << lab::SntpAnswer::OriginateMismatch;
}

// The server answers well for the detect, then badly for the repair: the clock stays.
void TestSystemTime::rejectedReplyLeavesClockAlone()
{
    QFETCH(lab::SntpAnswer, answer);

    LabServers servers;
    QVERIFY(servers.start({lab::SntpAnswer::Time}, {utc("2026-03-14T10:20:00Z")}));
    ClockProbe probe{utc("2026-03-13T10:20:00Z"), {}};
    KSystemTimeDiagnosis tool(labSetup(servers.addresses, servers.port, probe.clock()));
    tool.runDetect();
    QCOMPARE(tool.lastProblem(), SystemTimeProblem_TimeError);

    servers.responders[0]->setAnswer(answer);
    tool.runRepair();
    QCOMPARE(tool.lastRepair(), CertificateProblem_ContactCustomerService);
    QVERIFY(probe.settings.isEmpty());
    // Two requests: the repair did ask and got the unfit reply.
    QCOMPARE(servers.requests(0), 2);

    // Such a reply is no answer, and no answer is no proof of a wrong clock.
    tool.runDetect();
    QCOMPARE(tool.lastProblem(), NoProblem);
}

void TestSystemTime::noAnswerIsNoProblem_data()
{
    QTest::addColumn<QList<ServerKind>>("kinds");

    const ServerKind silent = lab::SntpAnswer::Silent;
    QTest::newRow("all silent") << QList<ServerKind>{silent, silent};
    QTest::newRow("nothing listens")
        << QList<ServerKind>{std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

void TestSystemTime::noAnswerIsNoProblem()
{
    QFETCH(QList<ServerKind>, kinds);

    LabServers servers;
    QVERIFY(servers.start(kinds));
    ClockProbe probe{utc("2020-01-01T00:00:00Z"), {}};
    KSystemTimeDiagnosis tool(labSetup(servers.addresses, servers.port, probe.clock()));

    tool.runDetect();
    QCOMPARE(tool.lastProblem(), NoProblem);
    // No problem found, but nothing measured either: the evidence says so and why.
    QVERIFY(!tool.detectEvidence().isMeasured());
    QCOMPARE(tool.detectEvidence().notMeasuredReason(),
             QStringLiteral("no time server answered (%1 tried)").arg(kinds.size()));
    QCOMPARE(tool.detectEvidence().toJson().value(QStringLiteral("probes")).toArray().size(),
             kinds.size());
    tool.runRepair();
    QCOMPARE(tool.lastRepair(), NoMethod);
    QVERIFY(probe.settings.isEmpty());
    // The detect asked each listening server once and the repair asked none again; a server with
    // nothing listening counts no requests.
    for (int i = 0; i < kinds.size(); ++i)
        QCOMPARE(servers.requests(i), kinds[i] ? 1 : 0);
}

void TestSystemTime::sendsClientRequest()
{
    // In UTC the seconds field is the true NTP time.
    const ScopedTimeZone zone("UTC0");
    LabServers servers;
    QVERIFY(servers.start({lab::SntpAnswer::Time}));
    ClockProbe probe{QDateTime::currentDateTimeUtc(), {}};
    KSystemTimeDiagnosis tool(labSetup(servers.addresses, servers.port, probe.clock()));

    // Taken around the query in NTP seconds, so the request's seconds must fall between the two.
    const qint64 before = QDateTime::currentSecsSinceEpoch() + kSecondsFrom1900To1970;
    QDateTime answer;
    QVERIFY(tool.queryNetworkTime(answer));
    const qint64 after = QDateTime::currentSecsSinceEpoch() + kSecondsFrom1900To1970;

    const QByteArray request = servers.responders[0]->lastRequest();
    QCOMPARE(request.size(), 48);
    // The first 40 bytes must equal this header exactly, including every byte not set here being
    // zero.
    QByteArray header(40, '\0');
    header[0] = 0x1B;
    header[2] = 4;
    header[3] = char(0xFA);
    header[5] = 1;
    header[9] = 1;
    QCOMPARE(request.left(40).toHex(), header.toHex());
    // Bytes 40 to 43 hold whole seconds since 1900, big-endian; bytes 44 to 47, the fraction, must
    // be zero.
    const quint32 seconds = qFromBigEndian<quint32>(request.constData() + 40);
    QVERIFY2(seconds >= quint32(before) && seconds <= quint32(after),
             qPrintable(QString::number(seconds)));
    QCOMPARE(request.mid(44).toHex(), QByteArray("00000000"));
}

void TestSystemTime::agreesWithRealNtpServer()
{
    if (lab::SntpChronyd::executable().isEmpty())
        QSKIP("chronyd is not installed");
    lab::SntpChronyd chronyd;
    QString why;
    QVERIFY2(chronyd.start(&why), qPrintable(why));
    const QStringList servers{QStringLiteral("127.0.0.1")};

    // chronyd serves this machine's own clock.
    KSystemClock thisClock = KSystemClock::platformClock();
    // This setter does nothing and reports failure, so the test never changes the machine's clock.
    thisClock.set = [](const QDateTime &) {
        return false;
    };
    KSystemTimeDiagnosis agreeing(labSetup(servers, chronyd.port(), thisClock));
    agreeing.runDetect();
    QCOMPARE(agreeing.lastProblem(), NoProblem);

    // A day behind makes chronyd's answer disagree; the time that gets set must land within a
    // minute of the real now.
    ClockProbe probe{QDateTime::currentDateTimeUtc().addDays(-1), {}};
    KSystemTimeDiagnosis tool(labSetup(servers, chronyd.port(), probe.clock()));
    tool.runDetect();
    QCOMPARE(tool.lastProblem(), SystemTimeProblem_TimeError);
    tool.runRepair();
    QCOMPARE(tool.lastRepair(), SystemTimeMethod_AdjustTime);
    QCOMPARE(probe.settings.size(), 1);
    QVERIFY(qAbs(probe.settings[0].secsTo(QDateTime::currentDateTimeUtc())) < 60);
}

void TestSystemTime::refusedClockSetIsReported()
{
    QStringList command{QCoreApplication::applicationFilePath()};
    // When this process may set the clock, setpriv drops that right from the child's inheritable
    // and bounding sets; this needs root, otherwise the test is skipped. Without the right, the
    // child runs directly.
    if (hasCapability(kCapSysTime)) {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (::geteuid() != 0 || setpriv.isEmpty())
            QSKIP("dropping the right to set the clock needs root and setpriv");
        command = QStringList{setpriv, QStringLiteral("--inh-caps=-sys_time"),
                              QStringLiteral("--bounding-set=-sys_time")} +
                  command;
    }
    lab::SntpResponder server; // answers the real current time
    QVERIFY(server.start());
    command << QString::fromLatin1(kRefusedSetChild) << QString::number(server.port());

    QProcess child;
    // takeFirst removes the program, setpriv or this test binary, leaving only its arguments.
    child.start(command.takeFirst(), command);
    QVERIFY(child.waitForFinished(kChildTimeoutMs));
    // stderr becomes the failure message, carrying the child's reason when it exits with 3.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
    QCOMPARE(child.readAllStandardOutput().trimmed().split('\n'),
             (QList<QByteArray>{"SystemTimeProblem_TimeError",
                                "CertificateProblem_ContactCustomerService"}));
    // Both the child's detect and its repair asked the server, so the refused set followed a real
    // answer.
    QCOMPARE(server.requestCount(), 2);
}

void TestSystemTime::platformClockReadsUtc()
{
    // Five and a half hours east of UTC: local time would show.
    const ScopedTimeZone zone("XYZ-05:30");
    // The fields, taken as UTC, must be within 5 seconds of now; read as local time in this zone
    // they would be 19800 seconds off.
    const auto now = platform::clock::systemTime();
    QVERIFY(now.has_value());
    const QDateTime read(QDate(now->year, now->month, now->day),
                         QTime(now->hour, now->minute, now->second, now->milliseconds), Qt::UTC);
    QVERIFY2(qAbs(read.secsTo(QDateTime::currentDateTimeUtc())) < 5,
             qPrintable(read.toString(Qt::ISODate)));
}

// Like QTEST_GUILESS_MAIN, except that kRefusedSetChild makes this program the child that tries
// to set the clock.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // toUShort gives 0 for a port that does not parse.
    if (argc == 3 && qstrcmp(argv[1], kRefusedSetChild) == 0)
        return setClockWithoutRight(QByteArray(argv[2]).toUShort());
    TestSystemTime test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_systemtime.moc"
