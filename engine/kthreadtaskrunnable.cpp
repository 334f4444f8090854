/*
 * Wraps one callable in a QRunnable that deletes itself after running; run skips an empty callable
 * instead of calling it.
 */
#include "engine/kthreadtaskrunnable.h"

#include <utility>

namespace util {

KThreadTaskRunnable::KThreadTaskRunnable(std::function<void()> task)
    : m_task(std::move(task))
{
    setAutoDelete(true);
}

void KThreadTaskRunnable::run()
{
    if (m_task)
        m_task();
}

} // namespace util
