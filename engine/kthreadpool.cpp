#include "engine/kthreadpool.h"

#include <utility>

#include "engine/kthreadtaskrunnable.h"

namespace util {

KThreadPool::KThreadPool(QObject *parent)
    : QThreadPool(parent)
{}

void KThreadPool::start(std::function<void()> task)
{
    QThreadPool::start(new KThreadTaskRunnable(std::move(task)), 0);
}

} // namespace util
