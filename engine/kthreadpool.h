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

    // Wraps the callable in a self-deleting runnable and queues it with priority 0.
    void start(std::function<void()> task);
};

} // namespace util
