#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/namedmutex.h"
#include "platform/processes.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

using platform::NamedMutex;

namespace {

// Names of their own, so that runs of the test never meet each other's mutexes.
std::string uniqueName(const char *base)
{
    return std::string(base) + "_" + std::to_string(platform::process::currentProcessId());
}

} // namespace

CHILD_ROLE(hold)
{
    return testsupport::holdUntilKilled(arguments);
}

TEST_CASE(heldByAnotherProcessUntilItDies)
{
    const std::string name = uniqueName("__#_LUMO LOGIN STATUS KEY_#__");
    const testsupport::TemporaryFolder folder;
    const auto ready = folder.path() / "ready";
    testsupport::ChildProcess holder;
    REQUIRE(holder.start(
        testsupport::copyOfSelf(folder.path(), "orvocloudsvr" + testsupport::executableSuffix()),
        {"--child", "hold", "--mutex", name, "--ready", ready.string()}));
    REQUIRE(testsupport::waitUntil([&] { return std::filesystem::exists(ready); }, 20000));

    CHECK(NamedMutex::exists(name));
    bool alreadyExisted = false;
    auto handle = NamedMutex::create(name, true, &alreadyExisted);
    REQUIRE(handle);
    CHECK(alreadyExisted);
    CHECK(!handle->isOwned());
    CHECK(!handle->lock(50));

    // An owner that dies leaves the mutex to the next waiter.
    CHECK(platform::process::terminate(holder.pid(), true, 10000));
    CHECK(handle->lock(10000));
    CHECK(handle->isOwned());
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

    bool alreadyExisted = true;
    auto first = NamedMutex::create(name, true, &alreadyExisted);
    REQUIRE(first);
    CHECK(!alreadyExisted);
    CHECK(first->isOwned());
    CHECK(first->lock(0));

    // The owning thread asking through a second handle is refused, as another process would be.
    auto second = NamedMutex::create(name, true, &alreadyExisted);
    REQUIRE(second);
    CHECK(alreadyExisted);
    CHECK(!second->isOwned());
    CHECK(!second->lock(30));
    second->unlock();
    CHECK(first->isOwned());

    first->unlock();
    CHECK(second->lock(1000));
    CHECK(!first->lock(30));
    auto opened = NamedMutex::open(name);
    CHECK(opened);

    // A handle that goes away gives up what it owned; the name lives while any handle does.
    second.reset();
    CHECK(first->lock(1000));
    first.reset();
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

    bool got = false;
    bool ownedThen = false;
    // Taking and giving up happen on one thread, as the system wants it.
    std::thread thread([&] {
        got = waiter->lock(10000);
        ownedThen = waiter->isOwned();
        waiter->unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    owner->unlock();
    thread.join();
    CHECK(got);
    CHECK(ownedThen);
    CHECK(owner->lock(0));
}

TEST_CASE(namesThatLookAlikeStayApart)
{
    const std::string base = uniqueName("apart");
    std::vector<std::unique_ptr<NamedMutex>> handles;
    std::vector<std::string> names = {base + "/a", base + "_a", base + "%2Fa", base + "%5Ca"};
#ifndef _WIN32
    // Windows reads "\\" as the end of a namespace prefix; the file-backed names take it as is.
    names.push_back(base + "\\a");
#endif
    for (const std::string &name : names) {
        ROW(name);
        bool alreadyExisted = true;
        handles.push_back(NamedMutex::create(name, true, &alreadyExisted));
        REQUIRE(handles.back());
        CHECK(!alreadyExisted);
        CHECK(handles.back()->isOwned());
    }
}
