/*
 * Runs in a process of its own, so its first call to loginSdkType and loginSdkVersion is that
 * process's first question and comes before any suite process exists, giving other and unKnown. A
 * simulated orvocloudsvr.exe then loads a versioned zorizavuvuz.dll.
 */
#include <QTest>

#include "suite/ksuitefacts.h"
#include "tests/common/pebuilder.h"
#include "tests/common/suitesim.h"
#include "tests/common/temporarystores.h"

// The account library facts of a process are those of its first question: a suite started
// later does not change them.
class TestSuiteFactsCache final : public QObject
{
    Q_OBJECT

private slots:
    void accountLibraryFactsStayAsFirstSeen();
};

void TestSuiteFactsCache::accountLibraryFactsStayAsFirstSeen()
{
    TemporaryStores stores;
    QVERIFY(stores.isValid());
    QCOMPARE(suitefacts::loginSdkType(), QStringLiteral("other"));
    QCOMPARE(suitefacts::loginSdkVersion(), QStringLiteral("unKnown"));

    SuiteSim sim;
    const QString library = sim.dir() + QStringLiteral("/zorizavuvuz.dll");
    QVERIFY(PeBuilder().setFileVersion(3, 1, 4, 1592).save(library));
    QVERIFY(sim.start(QStringLiteral("orvocloudsvr.exe"), {QStringLiteral("--load"), library}) !=
            0);
    // The detect functions look afresh and see the new process, while the cached answers below do
    // not move.
    QCOMPARE(suitefacts::detectLoginSdkType(), QStringLiteral("newsdk"));
    QCOMPARE(suitefacts::detectLoginSdkVersion(), QStringLiteral("3.1.4.1592"));

    QCOMPARE(suitefacts::loginSdkType(), QStringLiteral("other"));
    QCOMPARE(suitefacts::loginSdkVersion(), QStringLiteral("unKnown"));
}

QTEST_GUILESS_MAIN(TestSuiteFactsCache)

#include "test_suitefactscache.moc"
