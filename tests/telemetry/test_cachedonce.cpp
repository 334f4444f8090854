/*
 * Checks that KCachedOnce::get runs its computation once when several threads ask together, and
 * that threads arriving during the computation block instead of spinning. One thread enters the
 * 400 ms computation first, three more ask while it sleeps, and the process's processor time over
 * that stretch must stay under 150 ms.
 */
#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <thread>
#include <vector>

#include <QSemaphore>
#include <QtTest>

#include "telemetry/kcachedonce.h"

class TestCachedOnce final : public QObject
{
    Q_OBJECT

private slots:
    void racingThreadsComputeOnceAndSleepMeanwhile();
};

void TestCachedOnce::racingThreadsComputeOnceAndSleepMeanwhile()
{
    constexpr int kWaiters = 3;
    constexpr auto kComputation = std::chrono::milliseconds(400);
    KCachedOnce cache;
    std::atomic<int> computations{0};
    QSemaphore computing;
    const auto compute = [&computations, &computing, kComputation] {
        ++computations;
        // Tells the test thread that the computation has begun, so the waiters start only while it
        // runs.
        computing.release();
        std::this_thread::sleep_for(kComputation);
        return QStringLiteral("value");
    };
    const auto ask = [&cache, &compute] {
        return cache.get(compute);
    };

    std::vector<std::future<QString>> answers;
    answers.push_back(std::async(std::launch::async, ask));
    // Waits up to 5 seconds for the first thread to enter compute; otherwise a waiter could race
    // it to start a computation of its own.
    QVERIFY(computing.tryAcquire(1, 5000));
    // Processor time of the whole process while the others wait; the computing thread sleeps.
    const std::clock_t before = std::clock();
    for (int i = 0; i < kWaiters; ++i)
        answers.push_back(std::async(std::launch::async, ask));
    for (std::future<QString> &answer : answers)
        QCOMPARE(answer.get(), QStringLiteral("value"));
    const double usedMs = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;

    QCOMPARE(computations.load(), 1);
    // A later call returns the kept value without computing again.
    QCOMPARE(cache.get(compute), QStringLiteral("value"));
    QCOMPARE(computations.load(), 1);
    // Waiters that spun through the computation would burn hundreds of milliseconds between
    // them, even on a busy machine.
    QVERIFY2(usedMs < 150, qPrintable(QStringLiteral("%1 ms of processor time").arg(usedMs)));
}

QTEST_GUILESS_MAIN(TestCachedOnce)
#include "test_cachedonce.moc"
