/*
 * Exercises named mutexes across processes, threads and handles. Ownership belongs to a handle and
 * not to a thread: a second handle in the owning process is refused, and dropping a handle gives
 * up whatever it owned. The name exists only while at least one handle is open. Off Windows a
 * mutex is a file, placed in the XDG_RUNTIME_DIR folder only when that folder is private and owned
 * by the user, and otherwise in a per-user folder under /dev/shm. The last case shows that a fifo,
 * a link, a folder or another user's file under a mutex's name is never taken as a mutex and is
 * left where it is.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/namedmutex.h"
#include "platform/processes.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using platform::NamedMutex;

namespace {

// Names of their own, so that runs of the test never meet each other's mutexes.
std::string uniqueName(const char *base)
{
    // The process id as a suffix keeps concurrent test runs apart, for example "shared_4242".
    return std::string(base) + "_" + std::to_string(platform::process::currentProcessId());
}

} // namespace

CHILD_ROLE(hold)
{
    // Keeps the child alive with whatever it was asked to hold until the parent kills it.
    return testsupport::holdUntilKilled(arguments);
}

TEST_CASE(heldByAnotherProcessUntilItDies)
{
    const std::string name = uniqueName("__#_LUMO LOGIN STATUS KEY_#__");
    const testsupport::TemporaryFolder folder;
    const auto ready = folder.path() / "ready";
    testsupport::ChildProcess holder;
    // The child is a renamed copy of this executable. It is given the mutex name and a ready file,
    // and only once that file appears does the case query the mutex.
    REQUIRE(holder.start(
        testsupport::copyOfSelf(folder.path(), "orvocloudsvr" + testsupport::executableSuffix()),
        {"--child", "hold", "--mutex", name, "--ready", ready.string()}));
    REQUIRE(testsupport::waitUntil([&] { return std::filesystem::exists(ready); }, 20000));

    CHECK(NamedMutex::exists(name));
    bool alreadyExisted = false;
    // The name is already held by the child, so asking for initial ownership still yields a
    // handle, but one that owns nothing.
    auto handle = NamedMutex::create(name, true, &alreadyExisted);
    REQUIRE(handle);
    CHECK(alreadyExisted);
    CHECK(!handle->isOwned());
    // The child owns the mutex, so a 50 ms wait times out.
    CHECK(!handle->lock(50));

    // An owner that dies leaves the mutex to the next waiter.
    CHECK(platform::process::terminate(holder.pid(), true, 10000));
    // Killing the holder is what frees the mutex; the wait of up to 10000 ms covers the time the
    // process needs to go away.
    CHECK(handle->lock(10000));
    CHECK(handle->isOwned());
    // Dropping the only remaining handle releases ownership and removes the name, so a new create
    // starts fresh and owns at once.
    handle.reset();

    CHECK(!NamedMutex::exists(name));
    CHECK(!NamedMutex::open(name));
    handle = NamedMutex::create(name, true, &alreadyExisted);
    REQUIRE(handle);
    CHECK(!alreadyExisted);
    CHECK(handle->isOwned());
}

TEST_CASE(handlesInOneProcessAreKeptApart)
{
    const std::string name = uniqueName("shared");
    CHECK(!NamedMutex::exists(name));
    CHECK(!NamedMutex::open(name));

    // Starting at true proves that create writes false for a new name instead of leaving the flag
    // untouched.
    bool alreadyExisted = true;
    auto first = NamedMutex::create(name, true, &alreadyExisted);
    REQUIRE(first);
    CHECK(!alreadyExisted);
    CHECK(first->isOwned());
    // A handle that already owns the mutex gets it again at once, yet the single unlock below
    // still frees it for the second handle.
    CHECK(first->lock(0));

    // The owning thread asking through a second handle is refused, as another process would be.
    auto second = NamedMutex::create(name, true, &alreadyExisted);
    REQUIRE(second);
    CHECK(alreadyExisted);
    CHECK(!second->isOwned());
    CHECK(!second->lock(30));
    // Unlocking through a handle that owns nothing leaves the first handle's ownership alone.
    second->unlock();
    CHECK(first->isOwned());

    first->unlock();
    CHECK(second->lock(1000));
    // Ownership has moved to the second handle, so the first is now refused like any stranger.
    CHECK(!first->lock(30));
    // Opening takes no ownership; this handle exists only to keep the name alive below.
    auto opened = NamedMutex::open(name);
    CHECK(opened);

    // A handle that goes away gives up what it owned; the name lives while any handle does.
    second.reset();
    // Dropping the second handle released its ownership, so the first can lock again.
    CHECK(first->lock(1000));
    first.reset();
    // The first handle is gone, but the opened one still keeps the name alive.
    CHECK(NamedMutex::exists(name));
    opened.reset();
    CHECK(!NamedMutex::exists(name));
}

TEST_CASE(aWaiterOnAnotherThreadGetsTheMutexWhenItIsGivenUp)
{
    const std::string name = uniqueName("threads");
    auto owner = NamedMutex::create(name, true);
    REQUIRE(owner && owner->isOwned());
    auto waiter = NamedMutex::open(name);
    REQUIRE(waiter);

    // The thread writes these flags and the main thread reads them only after join, which orders
    // the accesses.
    bool got = false;
    bool ownedThen = false;
    // Taking and giving up happen on one thread, as the system wants it.
    std::thread thread([&] {
        got = waiter->lock(10000);
        ownedThen = waiter->isOwned();
        waiter->unlock();
    });
    // The pause gives the thread time to start waiting before the owner lets go. Should the thread
    // start late, its lock simply succeeds at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    owner->unlock();
    thread.join();
    CHECK(got);
    CHECK(ownedThen);
    // The thread unlocked before it finished, so the owner takes the mutex back without waiting.
    CHECK(owner->lock(0));
}

TEST_CASE(namesThatLookAlikeStayApart)
{
    const std::string base = uniqueName("apart");
    std::vector<std::unique_ptr<NamedMutex>> handles;
    // The names differ only in a separator or in a percent escape of one. Each must map to a mutex
    // of its own, so each create reports a new name and owns it.
    std::vector<std::string> names = {base + "/a", base + "_a", base + "%2Fa", base + "%5Ca"};
#ifndef _WIN32
    // Windows reads "\\" as the end of a namespace prefix; the file-backed names take it as is.
    names.push_back(base + "\\a");
#endif
    for (const std::string &name : names) {
        ROW(name);
        bool alreadyExisted = true;
        // All handles stay alive in the vector, so an earlier name cannot be freed before the
        // later ones are created.
        handles.push_back(NamedMutex::create(name, true, &alreadyExisted));
        REQUIRE(handles.back());
        CHECK(!alreadyExisted);
        CHECK(handles.back()->isOwned());
    }
}

#ifndef _WIN32
namespace {

// Sets XDG_RUNTIME_DIR (or unsets it, for an empty value) until it goes.
class RuntimeFolderVariable
{
public:
    // Saves any earlier value before changing the variable, so that the destructor can put it
    // back.
    explicit RuntimeFolderVariable(const std::string &value)
    {
        if (const char *previous = std::getenv("XDG_RUNTIME_DIR"))
            m_previous = previous;
        if (value.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
    }
    // Restores the earlier value, or unsets the variable when there was none before.
    ~RuntimeFolderVariable()
    {
        if (m_previous)
            ::setenv("XDG_RUNTIME_DIR", m_previous->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    // A copy would restore the variable a second time, over whatever the later cases set.
    RuntimeFolderVariable(const RuntimeFolderVariable &) = delete;
    RuntimeFolderVariable &operator=(const RuntimeFolderVariable &) = delete;

private:
    // Empty when the variable was unset at construction.
    std::optional<std::string> m_previous;
};

// Creates parent/run, or reuses it if it already exists, and sets its permission bits to the given
// mode.
std::filesystem::path folderWithMode(const std::filesystem::path &parent, ::mode_t mode)
{
    const auto folder = parent / "run";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), mode);
    return folder;
}

// Turns a mutex name into the file name the case expects to find, for example "place_42" into
// "nimbrel-mutex-place_42".
std::string fileNameOf(const std::string &name)
{
    return "nimbrel-mutex-" + name;
}

// Owner given to the foreign folder and file that only root can make.
const uid_t kOtherUser = 65534;

} // namespace

TEST_CASE(aMutexFileLivesInAFolderOfTheUsersOwn)
{
    const std::string name = uniqueName("place");
    // The per-user fallback folder, for example "/dev/shm/nimbrel-1000" for euid 1000.
    const std::filesystem::path fallback = "/dev/shm/nimbrel-" + std::to_string(::geteuid());
    struct Place
    {
        const char *name;
        ::mode_t mode;
        bool foreign;
        bool used;
    };
    // Only a runtime folder that is private to the user and owned by the user is used. Every other
    // row must fall back to the shared-memory folder.
    const Place rows[] = {
        {"private runtime folder", 0700, false, true},
        {"runtime folder others can read", 0755, false, false},
        {"runtime folder others can write", 0777, false, false},
        {"no runtime folder", 0, false, false},
        // Last, since it is skipped without root.
        {"runtime folder of another user", 0700, true, false},
    };
    for (const Place &row : rows) {
        ROW(row.name);
        if (row.foreign && ::geteuid() != 0)
            SKIP("making a folder of another user's needs root");
        const testsupport::TemporaryFolder temporary;
        // A mode of 0 gives an empty path, so the variable is unset and no runtime folder exists.
        const auto runtime = row.mode ? folderWithMode(temporary.path(), row.mode) : "";
        if (row.foreign)
            REQUIRE(::chown(runtime.c_str(), kOtherUser, kOtherUser) == 0);
        // The variable is declared before the handle, so the handle is destroyed first and the
        // variable is restored after it.
        const RuntimeFolderVariable variable(runtime.string());
        auto handle = NamedMutex::create(name, true);
        REQUIRE(handle && handle->isOwned());
        // Without a runtime folder there is nothing to look in, so only rows that made one are
        // checked.
        if (row.mode)
            CHECK(std::filesystem::exists(runtime / fileNameOf(name)) == row.used);
        if (!row.used) {
            // lstat does not follow links, so the checks apply to the fallback entry itself: a
            // real folder, owned by the effective user, with mode 0700.
            struct stat info = {};
            REQUIRE(::lstat(fallback.c_str(), &info) == 0);
            CHECK(S_ISDIR(info.st_mode));
            CHECK(info.st_uid == ::geteuid());
            CHECK((info.st_mode & 0777) == 0700);
            CHECK(std::filesystem::exists(fallback / fileNameOf(name)));
        }
    }
}

// Puts something that is not one of the user's own regular files under a mutex's name in a private
// runtime folder. It then checks that exists, open and create all refuse that name and leave the
// entry in place.
TEST_CASE(whatIsNotAFileOfTheUsersOwnIsNoMutex)
{
    const testsupport::TemporaryFolder temporary;
    const auto runtime = folderWithMode(temporary.path(), 0700);
    const RuntimeFolderVariable variable(runtime.string());
    // A live mutex of the user's, for links to point at.
    const std::string target = uniqueName("target");
    auto held = NamedMutex::create(target, true);
    REQUIRE(held && NamedMutex::exists(target));

    const std::vector<std::string> kinds = {"fifo", "link to a held mutex", "dangling link",
                                            "folder", "held file of another user"};
    for (const std::string &kind : kinds) {
        ROW(kind);
        const std::string name = uniqueName(kind.c_str());
        const auto path = runtime / fileNameOf(name);
        // A value of -1 means no file descriptor was opened, so there is nothing to close.
        int lockedFile = -1;
        if (kind == "fifo") {
            REQUIRE(::mkfifo(path.c_str(), 0600) == 0);
        } else if (kind == "link to a held mutex") {
            // Even a link to a live mutex of the user's is refused, so links are never followed.
            std::filesystem::create_symlink(runtime / fileNameOf(target), path);
        } else if (kind == "dangling link") {
            std::filesystem::create_symlink(runtime / "nowhere", path);
        } else if (kind == "folder") {
            std::filesystem::create_directory(path);
        } else {
            if (::geteuid() != 0)
                SKIP("making a file of another user's needs root");
            // Only root can give the file to another user. The byte-range read lock that follows
            // makes the file look held by a live process.
            lockedFile = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
            REQUIRE(lockedFile >= 0);
            REQUIRE(::fchown(lockedFile, kOtherUser, kOtherUser) == 0);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_len = 1;
            REQUIRE(::fcntl(lockedFile, F_OFD_SETLK, &lock) == 0);
        }
        // A blocking open would wait here for a writer that never comes.
        ::alarm(20);
        CHECK(!NamedMutex::exists(name));
        CHECK(!NamedMutex::open(name));
        CHECK(!NamedMutex::create(name, true));
        ::alarm(0);
        // Refusing the name must not delete or replace what was found there.
        CHECK(std::filesystem::symlink_status(path).type() !=
              std::filesystem::file_type::not_found);
        if (lockedFile >= 0)
            ::close(lockedFile);
    }
    // None of the refusals disturbed the mutex that the links pointed at.
    CHECK(held->isOwned());
}
#endif
