#include "platform/namedmutex.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <windows.h>

#include "platform/win32/widetext.h"

namespace platform {

struct NamedMutex::Impl
{
    std::wstring name;
    HANDLE handle = nullptr;
};

namespace {

const auto kPollInterval = std::chrono::milliseconds(10);

// The system lets the thread that owns a mutex take it again through any handle. Handles of one
// process are kept apart the way they are between processes, so the owning handle of each name
// is remembered here.
std::mutex ownersMutex;

// Deliberately never destroyed, so handles that outlive static destruction stay safe.
std::map<std::wstring, const NamedMutex::Impl *> &owners()
{
    static auto *map = new std::map<std::wstring, const NamedMutex::Impl *>();
    return *map;
}

enum class Claim
{
    Owned,    // this handle owns the mutex now
    HeldHere, // another handle of this process owns it
    Free,     // no handle of this process owns it
};

// Under ownersMutex.
Claim claimOf(const NamedMutex::Impl *handle)
{
    const auto found = owners().find(handle->name);
    if (found == owners().end())
        return Claim::Free;
    return found->second == handle ? Claim::Owned : Claim::HeldHere;
}

// After the system granted the mutex: this handle owns it, unless another handle of this
// process already did (the system counts that as the same owner taking it again).
bool recordOwnership(const NamedMutex::Impl *handle)
{
    const std::lock_guard<std::mutex> guard(ownersMutex);
    if (claimOf(handle) == Claim::HeldHere) {
        ReleaseMutex(handle->handle);
        return false;
    }
    owners()[handle->name] = handle;
    return true;
}

} // namespace

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{}

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string &name, bool takeOwnership,
                                               bool *alreadyExisted)
{
    auto impl = std::make_unique<Impl>();
    impl->name = win32::toWide(name);
    // Asking for ownership at creation would be ignored for a mutex that exists already.
    impl->handle = CreateMutexW(nullptr, FALSE, impl->name.c_str());
    const DWORD error = GetLastError();
    if (!impl->handle)
        return nullptr;
    if (alreadyExisted)
        *alreadyExisted = error == ERROR_ALREADY_EXISTS;
    std::unique_ptr<NamedMutex> mutex(new NamedMutex(std::move(impl)));
    if (takeOwnership)
        mutex->lock(0);
    return mutex;
}

std::unique_ptr<NamedMutex> NamedMutex::open(const std::string &name)
{
    auto impl = std::make_unique<Impl>();
    impl->name = win32::toWide(name);
    impl->handle = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, impl->name.c_str());
    if (!impl->handle)
        return nullptr;
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(impl)));
}

bool NamedMutex::exists(const std::string &name)
{
    const HANDLE handle = OpenMutexW(SYNCHRONIZE, FALSE, win32::toWide(name).c_str());
    if (handle) {
        CloseHandle(handle);
        return true;
    }
    // A mutex of another user's session may refuse us, yet it is there.
    return GetLastError() == ERROR_ACCESS_DENIED;
}

NamedMutex::~NamedMutex()
{
    unlock();
    CloseHandle(m_impl->handle);
}

bool NamedMutex::lock(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Claim claim = Claim::Free;
        {
            const std::lock_guard<std::mutex> guard(ownersMutex);
            claim = claimOf(m_impl.get());
        }
        if (claim == Claim::Owned)
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(deadline - Clock::now(), Clock::duration::zero()));
        if (claim == Claim::Free) {
            const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(left.count());
            // An abandoned mutex (its owner died holding it) is granted all the same.
            const DWORD result = WaitForSingleObject(m_impl->handle, limit);
            if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED)
                return false;
            if (recordOwnership(m_impl.get()))
                return true;
        }
        if (timeoutMs >= 0 && Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(timeoutMs >= 0 ? std::min<Clock::duration>(kPollInterval, left)
                                                   : Clock::duration(kPollInterval));
    }
}

void NamedMutex::unlock()
{
    const std::lock_guard<std::mutex> guard(ownersMutex);
    if (claimOf(m_impl.get()) != Claim::Owned)
        return;
    ReleaseMutex(m_impl->handle);
    owners().erase(m_impl->name);
}

bool NamedMutex::isOwned() const
{
    const std::lock_guard<std::mutex> guard(ownersMutex);
    return claimOf(m_impl.get()) == Claim::Owned;
}

} // namespace platform
