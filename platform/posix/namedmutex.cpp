#include "platform/namedmutex.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Byte 0: shared by every open description ("a handle is open"). Byte 1: the owner's.
// Byte 2: held briefly while a description joins, so that concurrent creators see each other.
const off_t kHandleByte = 0;
const off_t kOwnerByte = 1;
const off_t kJoinByte = 2;
const auto kPollInterval = std::chrono::milliseconds(10);

bool isPrivateFolder(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

// This user's folder for mutex files, or empty when there is none that only the user can write
// to. Names are per user (as per session on Windows); a folder shared with other users would let
// any of them block or fake a mutex.
std::string mutexFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info = {};
    if (runtime && runtime[0] == '/' && ::stat(runtime, &info) == 0 && isPrivateFolder(info))
        return runtime;
    const std::string base =
        ::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
    const std::string folder = base + "/nimbrel-" + std::to_string(::geteuid());
    ::mkdir(folder.c_str(), 0700);
    // Another user may have made the name first (the base is shared), even as a symbolic link.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    const bool own = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) &&
                     info.st_uid == ::geteuid() &&
                     ((info.st_mode & 0777) == 0700 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return own ? folder : std::string();
}

// Empty when the user has no private folder for it.
std::string pathFor(const std::string &name)
{
    const std::string folder = mutexFolder();
    if (folder.empty())
        return {};
    // Escaping (rather than replacing) keeps "a/b" and "a_b" apart.
    std::string path = folder + "/nimbrel-mutex-";
    for (const char c : name) {
        if (c == '%')
            path += "%25";
        else if (c == '/')
            path += "%2F";
        else if (c == '\\')
            path += "%5C";
        else
            path += c;
    }
    return path;
}

// Opens the mutex file without waiting (a FIFO would block) and without following a link; -1
// for anything but a regular file of the user's own, which no handle of ours ever made.
int openMutexFile(const std::string &path, int flags)
{
    if (path.empty())
        return -1;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool setLock(int fd, short type, off_t byte, bool wait)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Whether another open description holds any lock on the byte.
bool lockedElsewhere(int fd, off_t byte)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// A closing last handle may have unlinked the file between our open() and our lock.
bool stillNamed(int fd, const std::string &path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens a description of the file and registers it as a handle (shared lock on byte 0).
// -1 on failure, or when `create` is false and no other handle is open.
int joinMutex(const std::string &path, bool create, bool *othersOpen)
{
    for (;;) {
        const int fd = openMutexFile(path, O_RDWR | (create ? O_CREAT : 0));
        if (fd < 0)
            return -1;
        if (!setLock(fd, F_WRLCK, kJoinByte, true)) {
            ::close(fd);
            return -1;
        }
        const bool others = lockedElsewhere(fd, kHandleByte);
        const bool joined = (create || others) && setLock(fd, F_RDLCK, kHandleByte, true);
        setLock(fd, F_UNLCK, kJoinByte, false);
        if (joined && stillNamed(fd, path)) {
            *othersOpen = others;
            return fd;
        }
        ::close(fd);
        if (!joined)
            return -1;
    }
}

// Closes the last description of this process; removes the file when no other handle is open.
void leaveMutex(int fd, const std::string &path)
{
    // The exclusive lock is granted only when no other description holds byte 0, and an opener
    // that raced with us notices the unlink and starts over.
    if (setLock(fd, F_WRLCK, kHandleByte, false))
        ::unlink(path.c_str());
    ::close(fd);
}

} // namespace

// The one open description a process keeps per name, shared by its handles.
struct SharedDescription
{
    std::string path;
    int fd = -1;
    int handles = 0;
    const NamedMutex::Impl *owner = nullptr;
};

struct NamedMutex::Impl
{
    SharedDescription *shared = nullptr;
};

namespace {

std::mutex descriptionsMutex;

// Deliberately never destroyed, so handles that outlive static destruction stay safe.
std::map<std::string, SharedDescription> &descriptions()
{
    static auto *map = new std::map<std::string, SharedDescription>();
    return *map;
}

// Under descriptionsMutex: the process's description of `name`, joining it when needed.
SharedDescription *acquire(const std::string &name, bool create, bool *alreadyExisted)
{
    const std::string path = pathFor(name);
    auto &map = descriptions();
    auto found = map.find(path);
    bool others = true;
    if (found == map.end()) {
        const int fd = joinMutex(path, create, &others);
        if (fd < 0)
            return nullptr;
        found = map.emplace(path, SharedDescription{path, fd, 0, nullptr}).first;
    }
    ++found->second.handles;
    if (alreadyExisted)
        *alreadyExisted = others;
    return &found->second;
}

// Under descriptionsMutex.
bool tryOwn(SharedDescription &shared, const NamedMutex::Impl *handle)
{
    if (shared.owner == handle)
        return true;
    if (shared.owner || !setLock(shared.fd, F_WRLCK, kOwnerByte, false))
        return false;
    shared.owner = handle;
    return true;
}

} // namespace

NamedMutex::NamedMutex(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{}

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string &name, bool takeOwnership,
                                               bool *alreadyExisted)
{
    const std::lock_guard<std::mutex> guard(descriptionsMutex);
    auto impl = std::make_unique<Impl>();
    impl->shared = acquire(name, true, alreadyExisted);
    if (!impl->shared)
        return nullptr;
    if (takeOwnership)
        tryOwn(*impl->shared, impl.get());
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(impl)));
}

std::unique_ptr<NamedMutex> NamedMutex::open(const std::string &name)
{
    const std::lock_guard<std::mutex> guard(descriptionsMutex);
    auto impl = std::make_unique<Impl>();
    impl->shared = acquire(name, false, nullptr);
    if (!impl->shared)
        return nullptr;
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(impl)));
}

bool NamedMutex::exists(const std::string &name)
{
    const std::string path = pathFor(name);
    {
        const std::lock_guard<std::mutex> guard(descriptionsMutex);
        if (descriptions().count(path))
            return true;
    }
    const int fd = openMutexFile(path, O_RDONLY);
    if (fd < 0)
        return false;
    const bool open = lockedElsewhere(fd, kHandleByte);
    ::close(fd);
    return open;
}

NamedMutex::~NamedMutex()
{
    const std::lock_guard<std::mutex> guard(descriptionsMutex);
    SharedDescription &shared = *m_impl->shared;
    if (shared.owner == m_impl.get()) {
        setLock(shared.fd, F_UNLCK, kOwnerByte, false);
        shared.owner = nullptr;
    }
    if (--shared.handles == 0) {
        const std::string path = shared.path;
        leaveMutex(shared.fd, path);
        descriptions().erase(path);
    }
}

bool NamedMutex::lock(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            const std::lock_guard<std::mutex> guard(descriptionsMutex);
            if (tryOwn(*m_impl->shared, m_impl.get()))
                return true;
        }
        const auto now = Clock::now();
        if (timeoutMs >= 0 && now >= deadline)
            return false;
        std::this_thread::sleep_for(timeoutMs >= 0
                                        ? std::min<Clock::duration>(kPollInterval, deadline - now)
                                        : Clock::duration(kPollInterval));
    }
}

void NamedMutex::unlock()
{
    const std::lock_guard<std::mutex> guard(descriptionsMutex);
    SharedDescription &shared = *m_impl->shared;
    if (shared.owner != m_impl.get())
        return;
    setLock(shared.fd, F_UNLCK, kOwnerByte, false);
    shared.owner = nullptr;
}

bool NamedMutex::isOwned() const
{
    const std::lock_guard<std::mutex> guard(descriptionsMutex);
    return m_impl->shared->owner == m_impl.get();
}

} // namespace platform
