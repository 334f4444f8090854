#include "telemetry/kcachedonce.h"

#include <thread>

QString KCachedOnce::get(const std::function<QString()> &compute)
{
    int expected = Empty;
    if (m_state.compare_exchange_strong(expected, Busy, std::memory_order_acquire)) {
        m_value = compute();
        m_state.store(Published, std::memory_order_release);
        return m_value;
    }
    while (m_state.load(std::memory_order_acquire) != Published)
        std::this_thread::yield();
    return m_value;
}
