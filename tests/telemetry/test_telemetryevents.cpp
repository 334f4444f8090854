/*
 * Checks telemetry sending and its helpers: the detail event after a diagnosis, the global switch
 * that drops events, the queue that holds events needing login facts, KCachedOnce and the
 * installation GUID across threads, and status names. Sent events are observed by reading back, as
 * JSON calls, the log that readStandInLog parses under the user data folder. main either runs the
 * tests inside one set of temporary stores or, with --guid-threads, only prints GUIDs from a fresh
 * process.
 */
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include "engine/kdiagnosismanager.h"
#include "engine/kdiagnosistoolbase.h"
#include "platform/registrystore.h"
#include "suite/ksuitefacts.h"
#include "telemetry/kcachedonce.h"
#include "telemetry/ktelemetrycatalogue.h"
#include "telemetry/ktelemetryevent.h"
#include "telemetry/ktelemetryidentity.h"
#include "tests/common/standinlog.h"
#include "tests/common/temporarystores.h"

namespace {

const int kThreads = 8;

// A tool with fixed answers, so the detail event's problem, repair and type fields are known in
// advance.
class ProxyLikeTool final : public KDiagnosisToolBase
{
public:
    KDiagnosisType type() const override { return ProxyDiagnosis; }
    KProblemType detect() override { return ProxyProblem_IEProxyOnly; }
    KRepairType repair() override { return ProxyMethod_SetIEProxy; }
};

QString standInDataDirectory()
{
    // The folder whose log readStandInLog parses; it sits under XDG_DATA_HOME.
    return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Quenlow/orvo/dcsdk");
}

// Many threads ask for the installation GUID at once in a process that has none stored; each
// prints what it got.
int printGuidsFromThreads()
{
    std::vector<QString> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, i] { seen[i] = telemetryidentity::installationGuid(); });
    for (std::thread &thread : threads)
        thread.join();
    for (const QString &guid : seen)
        std::printf("%s\n", qPrintable(guid));
    return 0;
}

} // namespace

class TestTelemetryEvents final : public QObject
{
    Q_OBJECT

private slots:
    void detailEventCarriesEveryField();
    void eventsDroppedWhenSwitchedOff();
    void eventsWaitInOrderForTheLoginFacts();
    void computedOnceAcrossThreads();
    void identityOnceAcrossThreads();
    void statusNames_data();
    void statusNames();
};

void TestTelemetryEvents::detailEventCarriesEveryField()
{
    // Events go through the library expected beside the test executable.
    QCOMPARE(telemetryLibraryPath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/libvedide.so"));
    // The manager's callback ignores its argument.
    KDiagnosisManager manager([](int) {});
    QVERIFY(manager.addTool(std::make_shared<ProxyLikeTool>()));
    QVERIFY(manager.startDetect());
    // Detect and repair run asynchronously; QTRY waits for each to finish before the next starts.
    QTRY_VERIFY(!manager.isRunning());
    QVERIFY(manager.startRepair());
    QTRY_VERIFY(!manager.isRunning());

    const QList<QJsonObject> events = callsNamed(readStandInLog(standInDataDirectory()),
                                                 QStringLiteral("dc_SendCommonEventInfoc"));
    QVERIFY(!events.isEmpty());
    // Only the last such call is checked.
    const QJsonObject event = events.last();
    QCOMPARE(event.value(QStringLiteral("name")).toString(),
             QStringLiteral("login_diagnosistool_diagnosisdetail"));
    QCOMPARE(event.value(QStringLiteral("ints")).toArray(), QJsonArray({0, 0, 0, 0}));
    const QString id = manager.diagnosisId();
    // The fields hold the manager's own diagnosis and launch ids, so those are taken from its
    // getters.
    QCOMPARE(pairTexts(event.value(QStringLiteral("fields"))),
             QStringList({
                 QStringLiteral("count=1"),
                 QStringLiteral("diagnosis_id=") + id,
                 QStringLiteral("diagnosis_version=1.0.0.12"),
                 QStringLiteral("launch_id=") + manager.launchId(),
                 // No suite runs here: the account library is not loaded anywhere.
                 QStringLiteral("loginsdk_version=unKnown"),
                 QStringLiteral("loginsdktype=other"),
                 QStringLiteral("logintype=unforcedlogin"),
                 QStringLiteral("problem=ProxyProblem_IEProxyOnly"),
                 QStringLiteral("repair=ProxyMethod_SetIEProxy"),
                 QStringLiteral("source=Unknown"),
                 QStringLiteral("type=ProxyDiagnosis"),
                 QStringLiteral("version=CustomerService"),
             }));
}

void TestTelemetryEvents::eventsDroppedWhenSwitchedOff()
{
    const int before = readStandInLog(standInDataDirectory()).size();
    // Sets the machine-wide switch as text 1; an event sent while it is set must leave the log
    // unchanged.
    QVERIFY(platform::registry::writeValue(platform::registry::Root::HKLM,
                                           "Software\\quenlow\\Office\\6.0\\Common",
                                           "disableGlobalInfoCollect", std::string("1")));
    sendTelemetryEvent(telemetry::eventName(telemetry::Event::Run), {});
    // Removed before the check, so a failing comparison cannot leave events switched off for the
    // later tests, which share these stores.
    QVERIFY(platform::registry::deleteValue(platform::registry::Root::HKLM,
                                            "Software\\quenlow\\Office\\6.0\\Common",
                                            "disableGlobalInfoCollect"));
    QCOMPARE(readStandInLog(standInDataDirectory()).size(), before);

    // Without the switch the same call logs exactly one more entry, so the switch is read on every
    // send.
    sendTelemetryEvent(telemetry::eventName(telemetry::Event::Run), {});
    QCOMPARE(readStandInLog(standInDataDirectory()).size(), before + 1);
}

void TestTelemetryEvents::eventsWaitInOrderForTheLoginFacts()
{
    const auto sent = [] {
        return callsNamed(readStandInLog(standInDataDirectory()),
                          QStringLiteral("dc_SendCommonEventInfoc"));
    };
    const auto step = [](const char *number) {
        return QHash<QString, QString>{{QStringLiteral("step"), QLatin1String(number)}};
    };
    const int before = sent().size();
    QSemaphore factsMayBeFound;
    // The function given to findLoginFactsAhead blocks on the semaphore, holding the facts back
    // until the test releases it.
    const std::future<void> facts =
        suitefacts::findLoginFactsAhead([&factsMayBeFound] { factsMayBeFound.acquire(); });
    sendTelemetryEvent(telemetry::eventName(telemetry::Event::Run), step("1"));
    // This event needs the login facts, so it and every event after it are queued to keep their
    // order.
    sendTelemetryEventWithLoginTrio(telemetry::eventName(telemetry::Event::Show), step("2"));
    sendTelemetryEvent(telemetry::eventName(telemetry::Event::Run), step("3"));
    // The event without the facts went at once; the one with them and all after it wait.
    QVERIFY(suitefacts::loginFactsPending());
    QCOMPARE(sent().size(), before + 1);
    // A short wait shows the queued events are held, not merely slow.
    QTest::qWait(50);
    QCOMPARE(sent().size(), before + 1);

    factsMayBeFound.release();
    // Releasing the facts lets the queue drain; QTRY waits for both held events.
    QTRY_COMPARE(sent().size(), before + 3);
    // Waits for the background search to end before the fields are read.
    facts.wait();
    const QList<QJsonObject> events = sent().mid(before);
    QCOMPARE(pairTexts(events.at(0).value(QStringLiteral("fields"))),
             QStringList{QStringLiteral("step=1")});
    // Only the event sent with the login trio gets the three login fields.
    QCOMPARE(pairTexts(events.at(1).value(QStringLiteral("fields"))),
             QStringList({QStringLiteral("loginsdk_version=unKnown"),
                          QStringLiteral("loginsdktype=other"),
                          QStringLiteral("logintype=unforcedlogin"), QStringLiteral("step=2")}));
    QCOMPARE(pairTexts(events.at(2).value(QStringLiteral("fields"))),
             QStringList{QStringLiteral("step=3")});

    // Known facts: every event goes at once.
    sendTelemetryEventWithLoginTrio(telemetry::eventName(telemetry::Event::Show), {});
    QCOMPARE(sent().size(), before + 4);
}

void TestTelemetryEvents::computedOnceAcrossThreads()
{
    KCachedOnce cached;
    std::atomic<int> computations{0};
    // All threads spin on go, so they call get at nearly the same moment.
    std::atomic<bool> go{false};
    std::vector<QString> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[i] = cached.get([&computations] {
                // Long enough for every other thread to arrive while this one computes.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return QString::number(++computations);
            });
        });
    }
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    // Exactly one computation ran, and every thread got its result.
    QCOMPARE(computations.load(), 1);
    for (const QString &value : seen)
        QCOMPARE(value, QStringLiteral("1"));
}

void TestTelemetryEvents::identityOnceAcrossThreads()
{
    QProcess child;
    // Runs this program with --guid-threads; main prints the GUIDs and returns before creating any
    // test stores.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--guid-threads")});
    QVERIFY(child.waitForFinished(30000));
    const QStringList guids = QString::fromLatin1(child.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per thread, all equal, each 38 characters long, the length of a GUID written with
    // braces and hyphens.
    QCOMPARE(guids.size(), kThreads);
    QCOMPARE(guids.size(), guids.count(guids.first()));
    QCOMPARE(guids.first().size(), 38);
}

void TestTelemetryEvents::statusNames_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    // 1 and 6 have names, while 0, 7 and -1 all read unknown.
    QTest::newRow("0") << 0 << "unknown";
    QTest::newRow("1") << 1 << "begindiagnosis";
    QTest::newRow("6") << 6 << "donewithissues";
    QTest::newRow("7") << 7 << "unknown";
    QTest::newRow("-1") << -1 << "unknown";
}

void TestTelemetryEvents::statusNames()
{
    QFETCH(int, status);
    QFETCH(QString, name);
    QCOMPARE(telemetry::statusName(status), name);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QLatin1String("--guid-threads"))
        return printGuidsFromThreads();
    // One set of temporary stores serves every test in this process, so a registry change made by
    // one test persists into the next.
    TemporaryStores stores;
    TestTelemetryEvents test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_telemetryevents.moc"
