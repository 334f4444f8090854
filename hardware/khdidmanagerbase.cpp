/*
 * Runs the shared flow of both identifier managers. identifier takes a named cross-process mutex,
 * starts the subclass's computation on a detached thread at most once per stored day stamp, and
 * waits for it only while nothing is stored. m_computation marks a start nobody has waited on yet,
 * m_lastComputation keeps the latest for awaitComputation, and m_started counts starts. All three
 * are guarded by m_lock.
 */
#include "hardware/khdidmanagerbase.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/namedmutex.h"

KHdidManagerBase::KHdidManagerBase(Options options, hdidstore::Generation generation,
                                   const char *defaultMutexName, bool waitsWithoutLimit)
    : m_options(std::move(options))
    , m_generation(generation)
    , m_waitsWithoutLimit(waitsWithoutLimit)
{
    // Empty options fall back to the subclass's mutex name and to today's UTC date from the system
    // clock.
    if (m_options.mutexName.empty())
        m_options.mutexName = defaultMutexName;
    if (!m_options.utcToday)
        m_options.utcToday = [] {
            return QDateTime::currentDateTimeUtc().date();
        };
}

KHdidManagerBase::~KHdidManagerBase() = default;

const KHdidManagerBase::Options &KHdidManagerBase::options() const
{
    return m_options;
}

QString KHdidManagerBase::identifier(int timeoutMs)
{
    auto mutex = platform::NamedMutex::create(m_options.mutexName, true);
    // If the mutex cannot be made or taken in time, the stored value, possibly empty, is answered
    // without computing.
    if (!mutex || !mutex->lock(m_waitsWithoutLimit ? -1 : timeoutMs))
        return hdidstore::identifier(m_generation);
    refreshOncePerDay();
    QString identifier = hdidstore::identifier(m_generation);
    // Only an empty store waits. A stored identifier is answered at once even while a refresh is
    // running, so it may predate that refresh.
    if (identifier.isEmpty()) {
        waitForComputation(timeoutMs);
        identifier = hdidstore::identifier(m_generation);
    }
    mutex->unlock();
    return identifier;
}

int KHdidManagerBase::computationsStarted() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_started;
}

bool KHdidManagerBase::awaitComputation(int timeoutMs) const
{
    std::shared_future<void> last;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        last = m_lastComputation;
    }
    // A manager that never started a computation counts as done.
    return !last.valid() ||
           last.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

void KHdidManagerBase::refreshOncePerDay()
{
    const QDate today = m_options.utcToday();
    // Only the day of the month is stamped, so a day with the same number in a later month skips
    // the refresh if nothing ran in between.
    const quint32 day = quint32(today.day());
    if (hdidstore::stamp(m_generation) == day)
        return;
    // The stamp is written before the start, so a failed thread start or failed computation is not
    // retried until the stamp's day number differs.
    hdidstore::setStamp(m_generation, day);
    startComputation(today);
}

void KHdidManagerBase::startComputation(const QDate &today)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    // m_computation stays set until waitForComputation clears it, so further starts are skipped
    // until then, even after the earlier task finished.
    if (m_computation.valid())
        return;
    std::packaged_task<void()> task(computation(today));
    std::shared_future<void> done = task.get_future().share();
    try {
        // If the thread cannot be created, nothing is recorded and the start count stays the same.
        std::thread(std::move(task)).detach();
    } catch (const std::system_error &) {
        return;
    }
    m_computation = done;
    m_lastComputation = done;
    ++m_started;
}

void KHdidManagerBase::waitForComputation(int timeoutMs)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (!m_computation.valid())
        return;
    // A negative time-out becomes zero, which only checks readiness. m_lock is held throughout, so
    // startComputation and computationsStarted block meanwhile.
    m_computation.wait_for(std::chrono::milliseconds(std::max(timeoutMs, 0)));
    // Cleared whether or not the task finished, so a later start is no longer skipped.
    m_computation = std::shared_future<void>();
}
