/*
 * Checks the named mutex in three settings. A helper started by SuiteSim holds a mutex until it is
 * killed, and two handles in this process contend for one name. Names that differ only in their
 * separator characters, or in the percent-encoded forms of those characters, must stay distinct.
 */
#include <QCoreApplication>
#include <QTest>

#include "platform/namedmutex.h"
#include "tests/common/suitesim.h"

using platform::NamedMutex;

namespace {

// Names of their own, so that runs of the test never meet each other's mutexes.
std::string uniqueName(const char *base)
{
    return std::string(base) + "_" + std::to_string(QCoreApplication::applicationPid());
}

} // namespace

class TestNamedMutex final : public QObject
{
    Q_OBJECT

private slots:
    void heldByAnotherProcessUntilItDies();
    void handlesInOneProcessShareTheMutex();
    void namesWithSeparatorsStayApart();
};

void TestNamedMutex::heldByAnotherProcessUntilItDies()
{
    const std::string name = uniqueName("__#_LUMO LOGIN STATUS KEY_#__");
    SuiteSim sim;
    // A zero pid means the helper did not start; once started it holds the named mutex, which the
    // checks below rely on.
    const quint32 holder = sim.start(QStringLiteral("orvocloudsvr.exe"),
                                     {QStringLiteral("--mutex"), QString::fromStdString(name)});
    QVERIFY(holder);

    QVERIFY(NamedMutex::exists(name));
    bool alreadyExisted = false;
    // The name is already held, so create opens the existing mutex without owning it and reports
    // that it existed.
    auto handle = NamedMutex::create(name, true, &alreadyExisted);
    QVERIFY(handle);
    QVERIFY(alreadyExisted);
    QVERIFY(!handle->isOwned());
    QVERIFY(!handle->lock(50));

    // An owner that dies leaves the mutex free for the next waiter.
    sim.process(holder)->kill();
    QVERIFY(sim.process(holder)->waitForFinished(10000));
    QVERIFY(handle->lock(10000));
    handle.reset();

    // With the helper gone and the last handle reset, the name is gone too, so the next create
    // makes a new mutex and owns it at once.
    QVERIFY(!NamedMutex::exists(name));
    QVERIFY(!NamedMutex::open(name));
    handle = NamedMutex::create(name, true, &alreadyExisted);
    QVERIFY(handle);
    QVERIFY(!alreadyExisted);
    QVERIFY(handle->isOwned());
}

void TestNamedMutex::handlesInOneProcessShareTheMutex()
{
    const std::string name = uniqueName("shared");
    QVERIFY(!NamedMutex::exists(name));
    QVERIFY(!NamedMutex::open(name));

    bool alreadyExisted = true;
    auto first = NamedMutex::create(name, true, &alreadyExisted);
    QVERIFY(first);
    QVERIFY(!alreadyExisted);
    QVERIFY(first->isOwned());
    // A handle that already owns the mutex can lock it again without waiting.
    QVERIFY(first->lock(0));

    auto second = NamedMutex::create(name, true, &alreadyExisted);
    QVERIFY(second);
    QVERIFY(alreadyExisted);
    QVERIFY(!second->isOwned());
    QVERIFY(!second->lock(30));
    // unlock on a handle that does not own the mutex leaves the owner's hold intact.
    second->unlock();
    QVERIFY(first->isOwned());

    first->unlock();
    QVERIFY(second->lock(1000));
    // Ownership belongs to a handle, not to the process: first now waits in vain while second
    // holds the mutex.
    QVERIFY(!first->lock(30));
    auto opened = NamedMutex::open(name);
    QVERIFY(opened);

    // A handle that goes away gives up what it owned; the name lives while any handle does.
    second.reset();
    QVERIFY(first->lock(1000));
    first.reset();
    QVERIFY(NamedMutex::exists(name));
    opened.reset();
    QVERIFY(!NamedMutex::exists(name));
}

void TestNamedMutex::namesWithSeparatorsStayApart()
{
    const std::string base = uniqueName("Global");
    std::vector<std::unique_ptr<NamedMutex>> handles;
    // Each of the five names must create a new mutex, so no separator is mapped onto another and
    // no encoded form is decoded onto its character.
    for (const std::string &name :
         {base + "/a", base + "\\a", base + "_a", base + "%2Fa", base + "%5Ca"}) {
        bool alreadyExisted = true;
        handles.push_back(NamedMutex::create(name, true, &alreadyExisted));
        QVERIFY(handles.back());
        QVERIFY2(!alreadyExisted, name.c_str());
        QVERIFY(handles.back()->isOwned());
    }
}

QTEST_GUILESS_MAIN(TestNamedMutex)

#include "test_namedmutex.moc"
