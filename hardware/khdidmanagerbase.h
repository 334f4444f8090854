#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "hardware/khdidstore.h"
#include "platform/hardwarefacts.h"

// The reading side shared by both hardware identifiers. Readers in every process of the suite
// take turns through a named mutex; the first reading of a UTC day stamps the day and starts a
// computation on a thread of its own, which stores its result. A reader answers the stored value
// at once and waits for the computation (at most its time-out) only when nothing is stored yet.
class KHdidManagerBase
{
public:
    // Test seams, with production defaults.
    struct Options
    {
        // Where the hardware facts are read.
        platform::hardware::Sources sources;
        // Empty: the identifier's own mutex name.
        std::string mutexName;
        // Empty: today's date in UTC.
        std::function<QDate()> utcToday;
    };

    virtual ~KHdidManagerBase();
    KHdidManagerBase(const KHdidManagerBase &) = delete;
    KHdidManagerBase &operator=(const KHdidManagerBase &) = delete;

    // The identifier; empty when nothing is stored and nothing was computed within `timeoutMs`.
    QString identifier(int timeoutMs);

    // How many computations this object has started.
    int computationsStarted() const;
    // Waits at most `timeoutMs` for the last computation this object started; true when it has
    // finished or none was started.
    bool awaitComputation(int timeoutMs) const;

protected:
    // `waitsWithoutLimit`: a mutex held elsewhere is waited for without limit instead of for the
    // reader's time-out.
    KHdidManagerBase(Options options, hdidstore::Generation generation,
                     const char *defaultMutexName, bool waitsWithoutLimit);

    const Options &options() const;

    // The computation of one day. It runs on its own thread and may outlive this object, so it
    // holds copies of what it needs.
    virtual std::function<void()> computation(const QDate &today) const = 0;

private:
    void refreshOncePerDay();
    void startComputation(const QDate &today);
    void waitForComputation(int timeoutMs);

    Options m_options;
    hdidstore::Generation m_generation;
    bool m_waitsWithoutLimit;
    mutable std::mutex m_lock;
    // The running or finished computation; invalid when none was started or after a reader
    // waited for it.
    std::shared_future<void> m_computation;
    std::shared_future<void> m_lastComputation;
    int m_started = 0;
};
