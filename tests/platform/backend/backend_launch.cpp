/*
 * Checks two launch primitives against real files and a real child process. The first case loads a
 * copy of the test module from a folder whose name holds a blank, calls one of its exports, and
 * then shows that unloading makes every lookup answer nothing. The second case starts a renamed
 * copy of this test executable in the touch role and takes the file that the role writes as proof
 * that the child ran. Off Windows the same request is expected to fail and to zero the process
 * fields.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dynamiclibrary.h"
#include "platform/shellexecute.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

namespace {

// SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI
constexpr std::uint32_t kMaskWithProcess = 0x40 | 0x100 | 0x400;
// Passed as the show field of every request below.
constexpr int kShowNormal = 1;

} // namespace

// The child writes to the single file it is given; the parent waits for that file to appear.
CHILD_ROLE(touch)
{
    // The stream converts to false when the file cannot be opened or written, so the exit code is
    // 1 for that case as well as for a wrong argument count.
    return arguments.size() == 1 && (std::ofstream(arguments[0]) << "done\n") ? 0 : 1;
}

TEST_CASE(loadsALibraryAndResolvesItsExports)
{
    const testsupport::TemporaryFolder folder;
    // A library under a name and in a folder of its own, as the telemetry library is found.
    const auto copy = folder.path() / "with blank" / "vedide.dll";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(testsupport::testModulePath(), copy);

    platform::DynamicLibrary library;
    CHECK(!library.isLoaded());
    // Before any load, every lookup answers nothing instead of failing in some other way.
    CHECK(!library.symbol("nimbrel_backend_module_answer"));
    REQUIRE(library.load(copy.string()));
    CHECK(library.isLoaded());
    using Answer = int (*)();
    // The cast assumes the export takes no arguments and returns an int; the value 42 is how the
    // case tells the right module was loaded.
    const auto answer = reinterpret_cast<Answer>(library.symbol("nimbrel_backend_module_answer"));
    REQUIRE(answer);
    CHECK(answer() == 42);
    CHECK(!library.symbol("no_such_export"));
    // A null name is refused rather than passed on to the loader.
    CHECK(!library.symbol(nullptr));
    library.unload();
    CHECK(!library.isLoaded());
    CHECK(!library.symbol("nimbrel_backend_module_answer"));

    // An empty path and a missing file both fail, and neither leaves a library loaded.
    CHECK(!library.load(std::string()));
    CHECK(!library.load((folder.path() / "missing.dll").string()));
    CHECK(!library.isLoaded());
}

TEST_CASE(shellLaunch)
{
    const testsupport::TemporaryFolder folder;
    const auto done = folder.path() / "done";
    platform::ShellExecuteRequest request;
    request.mask = kMaskWithProcess;
    request.verb = "open";
    request.file =
        testsupport::copyOfSelf(folder.path(), "helper" + testsupport::executableSuffix()).string();
    // The quotes keep the file path one argument to the child even if the temporary folder holds a
    // blank.
    request.parameters = "--child touch \"" + done.string() + "\"";
    request.show = kShowNormal;
    // Both fields start non-zero, so the checks below show that the call itself writes them,
    // including zeros on failure.
    platform::ShellExecuteProcess process{1, 1};
#ifdef _WIN32
    REQUIRE(platform::shellExecute(request, &process));
    CHECK(process.handle != 0);
    CHECK(process.id != 0);
    // The child gets up to 20000 ms to write its file before the case gives up.
    CHECK(testsupport::waitUntil([&] { return std::filesystem::exists(done); }, 20000));
    // Asking for the process handle means the caller must close it.
    testsupport::closeProcessHandle(process.handle);
#else
    // No counterpart to the elevation prompt: every launch reports what a declined one does.
    CHECK(!platform::shellExecute(request, &process));
    CHECK(process.handle == 0 && process.id == 0);
    CHECK(!std::filesystem::exists(done));
#endif
    // A missing program must fail and zero both fields again, even after an earlier successful
    // launch reused the same structure.
    request.file = (folder.path() / "missing.exe").string();
    CHECK(!platform::shellExecute(request, &process));
    CHECK(process.handle == 0 && process.id == 0);
}
