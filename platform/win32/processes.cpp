/*
 * Lists running processes and inspects or ends one by pid. snapshot() walks a fresh process
 * snapshot, which exeName searches. modulePaths walks a module snapshot and returns each distinct
 * module path ordered by base address. commandLine reads another process's memory through
 * NtQueryInformationProcess and its PEB. Each handle is an OwnedHandle, so every early return
 * closes it; modulePaths, commandLine and terminate refuse pid 0.
 */
#include "platform/processes.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <windows.h>

#include <tlhelp32.h>

#include "platform/win32/ownedhandle.h"
#include "platform/win32/widetext.h"

namespace platform::process {
namespace {

using win32::OwnedHandle;

// A module snapshot of a process that is loading or unloading a module answers
// ERROR_BAD_LENGTH; the documented remedy is to ask again.
constexpr int kModuleSnapshotAttempts = 5;

// Where a 32-bit process keeps its command line: the PEB's ProcessParameters pointer, and in
// the parameters block the CommandLine UNICODE_STRING.
constexpr std::uintptr_t kParametersOffset = 16;
constexpr std::uintptr_t kCommandLineOffset = 64;
constexpr ULONG kProcessBasicInformation = 0;

// PROCESS_BASIC_INFORMATION, which the SDK headers keep to the driver kit.
struct BasicInformation
{
    LONG exitStatus;
    void *pebBaseAddress;
    ULONG_PTR affinityMask;
    LONG basePriority;
    ULONG_PTR uniqueProcessId;
    ULONG_PTR parentProcessId;
};

// A UNICODE_STRING as another 32-bit process holds it.
struct RemoteUnicodeString
{
    USHORT length;
    USHORT maximumLength;
    DWORD buffer;
};

using QueryInformationProcess = LONG(WINAPI *)(HANDLE, ULONG, void *, ULONG, ULONG *);

// The call is not in the import libraries; it is looked up once for the life of the program.
QueryInformationProcess queryInformationProcess()
{
    // The static is initialised once, thread-safely by the language; a null result is cached too,
    // and readCommandLine then answers nullopt every time.
    static const QueryInformationProcess function = [] {
        const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll ? reinterpret_cast<QueryInformationProcess>(reinterpret_cast<void *>(
                           GetProcAddress(ntdll, "NtQueryInformationProcess")))
                     : nullptr;
    }();
    return function;
}

std::string lastPathPart(const wchar_t *path, std::size_t capacity)
{
    const std::string full = win32::fixedToUtf8(path, capacity);
    // rfind gives npos when there is no backslash, and npos + 1 wraps to 0, so "app.exe" is kept
    // whole while "C:\dir\app.exe" yields "app.exe".
    return full.substr(full.rfind('\\') + 1);
}

bool readRemote(HANDLE process, std::uintptr_t address, void *buffer, std::size_t size)
{
    SIZE_T read = 0;
    // A partial read counts as failure, so callers never decode half-filled structures.
    return ReadProcessMemory(process, reinterpret_cast<const void *>(address), buffer, size,
                             &read) &&
           read == size;
}

OwnedHandle moduleSnapshot(std::uint32_t pid)
{
    for (int attempt = 0; attempt < kModuleSnapshotAttempts; ++attempt) {
        OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid));
        // A valid snapshot, or a failure with any other error, ends the loop at once; only
        // ERROR_BAD_LENGTH earns another of the kModuleSnapshotAttempts tries, after which an
        // empty handle is returned.
        if (snapshot || GetLastError() != ERROR_BAD_LENGTH)
            return snapshot;
    }
    return OwnedHandle();
}

std::optional<std::string> readCommandLine(HANDLE process)
{
    const QueryInformationProcess query = queryInformationProcess();
    BasicInformation basic = {};
    if (!query || query(process, kProcessBasicInformation, &basic, sizeof basic, nullptr) < 0)
        return std::nullopt;
    const auto peb = reinterpret_cast<std::uintptr_t>(basic.pebBaseAddress);
    DWORD parameters = 0;
    RemoteUnicodeString line = {};
    // The parameters pointer is read as a 32-bit DWORD, and that value plus kCommandLineOffset
    // locates the remote UNICODE_STRING.
    if (!readRemote(process, peb + kParametersOffset, &parameters, sizeof parameters) ||
        !readRemote(process, std::uintptr_t(parameters) + kCommandLineOffset, &line, sizeof line))
        return std::nullopt;
    // length counts bytes, so 40 bytes give 20 wide characters; an empty command line skips the
    // read and yields an empty string.
    std::wstring text(line.length / sizeof(wchar_t), L'\0');
    if (!text.empty() && !readRemote(process, line.buffer, text.data(), line.length))
        return std::nullopt;
    return win32::toUtf8(text);
}

} // namespace

std::optional<std::vector<ProcessEntry>> snapshot()
{
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return std::nullopt;
    std::vector<ProcessEntry> entries;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        entries.push_back(
            ProcessEntry{entry.th32ProcessID, lastPathPart(entry.szExeFile, MAX_PATH)});
    }
    return entries;
}

std::optional<std::string> exeName(std::uint32_t pid)
{
    // Each call takes a whole fresh snapshot; if two entries share a pid, the first listed wins.
    auto entries = snapshot();
    if (!entries)
        return std::nullopt;
    for (ProcessEntry &entry : *entries) {
        if (entry.pid == pid)
            return std::move(entry.exeName);
    }
    return std::nullopt;
}

std::uint32_t currentProcessId()
{
    return GetCurrentProcessId();
}

std::optional<std::vector<std::string>> modulePaths(std::uint32_t pid)
{
    // Pid 0 would list this very process.
    if (pid == 0)
        return std::nullopt;
    const OwnedHandle snapshot = moduleSnapshot(pid);
    if (!snapshot)
        return std::nullopt;
    // Pairs sort by base address first, then by path, so the result follows address order rather
    // than the snapshot's order.
    std::vector<std::pair<std::uintptr_t, std::string>> modules;
    // A set keeps the walk linear in the number of modules.
    std::unordered_set<std::string> known;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32FirstW(snapshot.get(), &entry); more;
         more = Module32NextW(snapshot.get(), &entry)) {
        std::string path = win32::fixedToUtf8(entry.szExePath, MAX_PATH);
        // insert reports false for a path already seen, so a module listed twice keeps its first
        // base address.
        if (known.insert(path).second)
            modules.emplace_back(reinterpret_cast<std::uintptr_t>(entry.modBaseAddr),
                                 std::move(path));
    }
    // The snapshot lists modules in load order.
    std::sort(modules.begin(), modules.end());
    std::vector<std::string> paths;
    paths.reserve(modules.size());
    for (auto &module : modules)
        paths.push_back(std::move(module.second));
    return paths;
}

std::optional<std::string> commandLine(std::uint32_t pid)
{
    if (pid == 0)
        return std::nullopt;
    // Query rights serve NtQueryInformationProcess and VM read serves ReadProcessMemory; both are
    // needed.
    const OwnedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process)
        return std::nullopt;
    return readCommandLine(process.get());
}

bool terminate(std::uint32_t pid, bool wait, int timeoutMs)
{
    if (pid == 0)
        return false;
    // SYNCHRONIZE is requested only when waiting, since only WaitForSingleObject needs it.
    const DWORD access = wait ? PROCESS_TERMINATE | SYNCHRONIZE : PROCESS_TERMINATE;
    const OwnedHandle process(OpenProcess(access, FALSE, pid));
    if (!process || !TerminateProcess(process.get(), 0))
        return false;
    if (!wait)
        return true;
    // A negative timeout waits without limit, and 0 only checks whether the process has already
    // ended; true means it exited within the limit.
    const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return WaitForSingleObject(process.get(), limit) == WAIT_OBJECT_0;
}

} // namespace platform::process
