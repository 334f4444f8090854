#pragma once

#include <atomic>
#include <functional>

#include <QString>

// A text computed at most once per process, by whichever thread asks first; threads that ask
// while it is being computed wait for it. Lock-free, so it is safe on any thread, including
// during static initialisation of other objects.
class KCachedOnce
{
public:
    QString get(const std::function<QString()> &compute);

private:
    enum State : int
    {
        Empty = 0,
        Busy = 1,
        Published = 2,
    };

    std::atomic<int> m_state{Empty};
    QString m_value;
};
