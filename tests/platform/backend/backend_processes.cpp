/*
 * Tests the process queries against copies of this executable, started under chosen file names
 * with chosen arguments. The snapshot lists processes by exact file name. For another process the
 * module list and the command line can be read, and after termination and reaping the process
 * disappears. A child in the arguments role checks its own command line and path and reports the
 * result as its exit code. Pids that name no process give nothing back from every query.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/processcommandline.h"
#include "platform/processes.h"
#include "platform/systeminfo.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

namespace process = platform::process;
using testsupport::executableSuffix;

namespace {

// Arguments that each quoting rule gets wrong in its own way.
const std::vector<std::string> kAwkwardArguments = {
    "", "a b", "quote\"inside", "trailing\\", "back\\\\slashes", "tab\there", "/lumodesk"};

// An exact, case-sensitive comparison of file names. A failed snapshot gives an empty list rather
// than an error.
std::vector<std::uint32_t> pidsNamed(const std::string &name)
{
    std::vector<std::uint32_t> pids;
    for (const process::ProcessEntry &entry :
         process::snapshot().value_or(std::vector<process::ProcessEntry>{})) {
        if (entry.exeName == name)
            pids.push_back(entry.pid);
    }
    return pids;
}

bool contains(const std::vector<std::uint32_t> &pids, std::uint32_t pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

} // namespace

// Keeps the child alive, optionally loading a module or writing a ready file, until the parent
// kills it.
CHILD_ROLE(hold)
{
    return testsupport::holdUntilKilled(arguments);
}

// Answers 0 when this process sees its own arguments and path as the test passed them.
CHILD_ROLE(arguments)
{
    // The first entry is the program itself, so the list must be one longer than the expected
    // arguments, and the comparison starts at the second entry.
    const std::vector<std::string> seen = platform::processCommandLine();
    std::vector<std::string> expected = {"--child", "arguments"};
    expected.insert(expected.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
    // Exit code 1 marks wrong arguments and 2 a wrong path, so the parent can tell the failures
    // apart.
    if (seen.size() != expected.size() + 1 ||
        !std::equal(expected.begin(), expected.end(), seen.begin() + 1))
        return 1;
    const auto path = std::filesystem::path(platform::system::executablePath());
    // The parent always starts this role from a copy named "orvo" with the platform suffix.
    return path.filename() == "orvo" + executableSuffix() && std::filesystem::exists(path) ? 0 : 2;
}

TEST_CASE(snapshotListsProcessesUnderTheirFileName)
{
    const std::string ownName =
        std::filesystem::path(platform::system::executablePath()).filename().string();
    // The test process itself must appear under the file name of its own executable.
    CHECK(contains(pidsNamed(ownName), process::currentProcessId()));

    const testsupport::TemporaryFolder folder;
    const std::string name = "orvocloudsvr" + executableSuffix();
    const auto program = testsupport::copyOfSelf(folder.path(), name);
    testsupport::ChildProcess first;
    testsupport::ChildProcess second;
    const auto ready = folder.path() / "ready";
    // Two copies share one file name, so the snapshot must list both pids under that name. Only
    // the second copy is given a ready file to write.
    REQUIRE(first.start(program, {"--child", "hold"}));
    REQUIRE(second.start(program, {"--child", "hold", "--ready", ready.string()}));
    REQUIRE(testsupport::waitUntil([&] { return std::filesystem::exists(ready); }, 20000));

    const std::vector<std::uint32_t> pids = pidsNamed(name);
    CHECK(contains(pids, first.pid()));
    CHECK(contains(pids, second.pid()));
    // Asked for one process, the name is the one the snapshot lists.
    CHECK(process::exeName(first.pid()) == name);
    CHECK(process::exeName(process::currentProcessId()) == ownName);
    // The same name in upper case matches nothing, since the lookup keeps case.
    CHECK(pidsNamed("ORVOCLOUDSVR" + executableSuffix()).empty()); // names keep their case
}

TEST_CASE(modulesAndCommandLineOfAnotherProcess)
{
    const testsupport::TemporaryFolder folder;
    // The test module is copied under another name into a subfolder; the helper loads it through
    // the --module argument.
    const auto module = folder.path() / "plugins" / "kpluginrunner.dll";
    std::filesystem::create_directories(module.parent_path());
    std::filesystem::copy_file(testsupport::testModulePath(), module);
    const auto ready = folder.path() / "ready";
    testsupport::ChildProcess helper;
    std::vector<std::string> arguments = {"--child",       "hold",    "--module",
                                          module.string(), "--ready", ready.string()};
    arguments.insert(arguments.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
    REQUIRE(helper.start(testsupport::copyOfSelf(folder.path(), "orvo" + executableSuffix()),
                         arguments));
    REQUIRE(testsupport::waitUntil([&] { return std::filesystem::exists(ready); }, 20000));

    const auto paths = process::modulePaths(helper.pid());
    REQUIRE(paths);
    const auto found = std::find_if(paths->begin(), paths->end(), [](const std::string &path) {
        return path.find("kpluginrunner.dll") != std::string::npos;
    });
    REQUIRE(found != paths->end());
    // equivalent compares the files themselves, so a different spelling of the same path still
    // matches.
    CHECK(std::filesystem::equivalent(*found, module));
    // The module must be listed only once, even though the search above stopped at its first
    // entry.
    CHECK(std::count(paths->begin(), paths->end(), *found) == 1);

    const auto line = process::commandLine(helper.pid());
    REQUIRE(line);
    // The leading blanks show each argument standing as its own word, and the quotes show that the
    // argument with a blank was quoted.
    CHECK(line->find(" /lumodesk") != std::string::npos);
    CHECK(line->find(" \"a b\" ") != std::string::npos);

    // Terminating alone is not enough: the process leaves the snapshot only after the test has
    // waited for it and collected its exit.
    CHECK(process::terminate(helper.pid(), true, 10000));
    // Once the test has collected it, the process is gone from every list.
    CHECK(helper.waitForExit(10000));
    CHECK(!contains(pidsNamed("orvo" + executableSuffix()), helper.pid()));
}

TEST_CASE(aProcessSeesItsOwnArgumentsUnchanged)
{
    const testsupport::TemporaryFolder folder;
    testsupport::ChildProcess helper;
    std::vector<std::string> arguments = {"--child", "arguments"};
    arguments.insert(arguments.end(), kAwkwardArguments.begin(), kAwkwardArguments.end());
    REQUIRE(helper.start(testsupport::copyOfSelf(folder.path(), "orvo" + executableSuffix()),
                         arguments));
    // Exit code 0 means the child saw exactly the arguments and path the parent gave it.
    CHECK(helper.waitForExit(20000) == 0);
}

TEST_CASE(processesThatAreNotThereGiveNothing)
{
    CHECK(!process::exeName(0x7ffffff0u));
    // Pid 0 is the system's idle process (Windows) or no process at all (POSIX).
    const std::uint32_t pids[] = {0, 0x7ffffff0u};
    for (const std::uint32_t pid : pids) {
        ROW(std::to_string(pid));
        CHECK(!process::modulePaths(pid));
        CHECK(!process::commandLine(pid));
        // Neither form of terminate succeeds for these pids, with or without a wait.
        CHECK(!process::terminate(pid, false, 0));
        CHECK(!process::terminate(pid, true, 100));
    }
}
