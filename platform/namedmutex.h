#pragma once

#include <memory>
#include <string>

namespace platform {

// A mutex that processes share by name (Windows: CreateMutexW / OpenMutexW). The name exists as
// long as some handle to it is open, in any process; a mutex whose owner dies is free again.
//
// POSIX: one file per name ("nimbrel-mutex-" + the name with "%", "/" and "\" escaped) in a
// folder that only the user can write to, so that names are per user, as they are per session
// on Windows: $XDG_RUNTIME_DIR when it is the user's own with mode 0700, else
// /dev/shm/nimbrel-<uid> (/tmp when there is no /dev/shm), made with mode 0700 and used only
// when it is the user's own. Anything at a name that is not a regular file of the user's own
// counts as no mutex (and cannot be created). The files carry open-file-description locks: byte
// 0 held shared by every open handle ("a handle is open"), byte 1 held exclusively by the owner.
// The locks vanish with their holder. A process keeps one open description per name, shared by
// all its handles, so that two handles in one process do not conflict where Windows would not.
//
// Windows: CreateMutexW / OpenMutexW on the name as given (so the "Global\" and "Local\" prefixes
// keep their meaning, and any other "\" is refused). The system hands a mutex to a thread and
// lets that thread take it again through any handle; handles of one process are kept apart here
// as between processes. Ownership stays with the thread that took it: unlock() or destroy an
// owning handle on that thread, since the system refuses a release from any other and frees the
// mutex only when that thread ends.
class NamedMutex
{
public:
    // Opens the mutex `name`, creating it when no handle to it is open anywhere; with
    // `takeOwnership`, also tries to own it at once (without waiting). `alreadyExisted`, when
    // given, tells whether another handle was open before. Null on failure.
    static std::unique_ptr<NamedMutex> create(const std::string &name, bool takeOwnership,
                                              bool *alreadyExisted = nullptr);

    // Opens the mutex only when some handle to it is open somewhere; null otherwise.
    static std::unique_ptr<NamedMutex> open(const std::string &name);

    // True when some handle to the mutex is open in any process.
    static bool exists(const std::string &name);

    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Waits up to `timeoutMs` (negative: without limit) until this handle owns the mutex; true
    // when it does (at once when it already owned it).
    bool lock(int timeoutMs);

    // Gives up ownership; nothing when not owned.
    void unlock();

    bool isOwned() const;

    struct Impl;

private:
    explicit NamedMutex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
