#pragma once

#include <functional>
#include <mutex>

#include <QString>

// A text computed at most once per process, by whichever thread asks first; threads that ask
// while it is being computed sleep until it is there rather than spin, because the computation
// may wait seconds for the hardware identifiers.
class KCachedOnce
{
public:
    QString get(const std::function<QString()> &compute);

private:
    std::once_flag m_once;
    QString m_value;
};
