#pragma once

#include <functional>

#include <QThreadPool>

namespace util {

// A thread pool that also takes a plain callable. Its owner chooses the thread count.
class KThreadPool : public QThreadPool
{
    Q_OBJECT
public:
    explicit KThreadPool(QObject *parent = nullptr);

    // Queues the callable with priority 0, in a runnable the pool deletes after it ran.
    void start(std::function<void()> task);
};

} // namespace util
