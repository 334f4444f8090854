#pragma once

#include <functional>

#include <QRunnable>

namespace util {

// A runnable around one callable; the pool deletes it after it ran.
class KThreadTaskRunnable : public QRunnable
{
public:
    explicit KThreadTaskRunnable(std::function<void()> task);

    void run() override;

private:
    std::function<void()> m_task;
};

} // namespace util
