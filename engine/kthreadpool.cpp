#include "engine/kthreadpool.h"

#include <utility>

namespace util {

// Lets a plain callable be queued on a Qt thread pool by forwarding it to the base class's
// callable overload at priority 0.
KThreadPool::KThreadPool(QObject *parent)
    : QThreadPool(parent)
{}

void KThreadPool::start(std::function<void()> task)
{
    QThreadPool::start(std::move(task), 0);
}

} // namespace util
