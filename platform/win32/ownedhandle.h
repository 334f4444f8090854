#pragma once

#include <type_traits>
#include <utility>

#include <windows.h>

namespace platform::win32 {

// Closes what a system call handed out (a kernel handle, a registry key) on every path out of
// the function that opened it; `Close` is the system's own closing call.
template <typename Handle, auto Close>
class Owned
{
public:
    explicit Owned(Handle handle = nullptr)
        : m_handle(handle)
    {
        // Some calls answer INVALID_HANDLE_VALUE, others null, for "no handle".
        if constexpr (std::is_same_v<Handle, HANDLE>) {
            if (m_handle == INVALID_HANDLE_VALUE)
                m_handle = nullptr;
        }
    }
    ~Owned()
    {
        if (m_handle)
            Close(m_handle);
    }
    Owned(Owned &&other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {}
    Owned &operator=(Owned &&other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;

    Handle get() const { return m_handle; }
    // For calls that hand the handle out through a pointer; only on an empty owner.
    Handle *out() { return &m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }

private:
    Handle m_handle;
};

using OwnedHandle = Owned<HANDLE, &CloseHandle>;
using OwnedKey = Owned<HKEY, &RegCloseKey>;

} // namespace platform::win32
