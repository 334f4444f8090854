#include "platform/processes.h"

#include "platform/posix/readfile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_set>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::process {
namespace {

using platform::posix::readWholeFile;

const std::string kDeletedSuffix = " (deleted)";

std::string procPath(std::uint32_t pid, const char *entry)
{
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

std::string withoutDeletedSuffix(std::string path)
{
    if (path.size() >= kDeletedSuffix.size() &&
        path.compare(path.size() - kDeletedSuffix.size(), kDeletedSuffix.size(), kDeletedSuffix) ==
            0)
        path.resize(path.size() - kDeletedSuffix.size());
    return path;
}

std::optional<std::string> readLink(const std::string &path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Nullopt when the process is gone.
std::optional<std::string> exeNameOf(std::uint32_t pid)
{
    if (const auto target = readLink(procPath(pid, "exe"))) {
        const std::string path = withoutDeletedSuffix(*target);
        return path.substr(path.rfind('/') + 1);
    }
    // Kernel threads and, without root, other users' processes have no readable exe link.
    auto comm = readWholeFile(procPath(pid, "comm"));
    if (comm && !comm->empty() && comm->back() == '\n')
        comm->pop_back();
    return comm;
}

// Whether the pid names a process rather than one of its other threads, which /proc also
// answers for but does not list.
bool isProcess(std::uint32_t pid)
{
    const auto status = readWholeFile(procPath(pid, "status"));
    if (!status)
        return false;
    const std::size_t field = status->find("\nTgid:");
    return field != std::string::npos &&
           std::strtoul(status->c_str() + field + 6, nullptr, 10) == pid;
}

std::optional<std::uint32_t> parsePid(const char *name)
{
    if (*name < '1' || *name > '9')
        return std::nullopt;
    char *end = nullptr;
    const unsigned long value = std::strtoul(name, &end, 10);
    if (*end != '\0' || value > UINT32_MAX)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::vector<std::uint32_t> listPids(DIR *proc)
{
    std::vector<std::uint32_t> pids;
    while (const dirent *entry = ::readdir(proc)) {
        if (const auto pid = parsePid(entry->d_name))
            pids.push_back(*pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

// The file path of one /proc/PID/maps line when the mapping is executable and file-backed.
std::optional<std::string> executableMappingPath(const std::string &line)
{
    // address perms offset dev inode [path]; the path may itself contain blanks.
    std::size_t position = 0;
    std::string perms;
    for (int field = 0; field < 5; ++field) {
        const std::size_t start = line.find_first_not_of(' ', position);
        if (start == std::string::npos)
            return std::nullopt;
        position = line.find(' ', start);
        if (position == std::string::npos)
            return std::nullopt;
        if (field == 1)
            perms = line.substr(start, position - start);
    }
    if (perms.size() < 3 || perms[2] != 'x')
        return std::nullopt;
    const std::size_t pathStart = line.find_first_not_of(' ', position);
    if (pathStart == std::string::npos || line[pathStart] != '/')
        return std::nullopt;
    return withoutDeletedSuffix(line.substr(pathStart));
}

bool needsQuotes(const std::string &argument)
{
    return argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
}

// Quotes one argument so that CommandLineToArgvW reads it back unchanged: backslashes are
// literal unless a quote follows them, so only those runs (and the final run before the closing
// quote) are doubled.
std::string quoteArgument(const std::string &argument)
{
    if (!needsQuotes(argument))
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            quoted.append(2 * backslashes + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string joinArguments(const std::string &data)
{
    std::string line;
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\0', start);
        // A process that rewrote its argument area may have lost the final NUL.
        if (end == std::string::npos)
            end = data.size();
        if (start > 0)
            line += ' ';
        line += quoteArgument(data.substr(start, end - start));
        start = end + 1;
    }
    return line;
}

// The fields of /proc/PID/stat that tell whether a process is still there.
struct ProcessStatus
{
    char state = '?';
    long long parentPid = 0;
    // Tells a reused pid from the original process.
    unsigned long long startTime = 0;
};

std::optional<ProcessStatus> statusOf(std::uint32_t pid)
{
    const auto stat = readWholeFile(procPath(pid, "stat"));
    if (!stat)
        return std::nullopt;
    // The command name (field 2) is in parentheses and may contain blanks and ')'.
    const std::size_t nameEnd = stat->rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat->substr(nameEnd + 1));
    ProcessStatus status;
    std::string skipped;
    fields >> status.state >> status.parentPid;
    // Fields 5 to 21 lie between the parent pid and the start time (field 22).
    for (int field = 5; field < 22; ++field)
        fields >> skipped;
    fields >> status.startTime;
    if (!fields)
        return std::nullopt;
    return status;
}

// Gone once reaped. A zombie child of this very process also counts: only this process could
// reap it, and it is busy waiting here (Qt, for one, reaps from its event loop).
bool isGone(std::uint32_t pid, unsigned long long startTime)
{
    const auto status = statusOf(pid);
    if (!status || status->startTime != startTime)
        return true;
    return status->state == 'Z' && status->parentPid == ::getpid();
}

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Signals through the pidfd where there is one, so a pid reused meanwhile is never hit.
bool sendKill(pid_t pid, int pidFd)
{
#ifdef SYS_pidfd_send_signal
    if (pidFd >= 0) {
        if (::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0) == 0)
            return true;
        if (errno != ENOSYS)
            return false;
    }
#else
    (void)pidFd;
#endif
    return ::kill(pid, SIGKILL) == 0;
}

// Waits until /proc/PID is gone. The pidfd wakes us when the process exits; it stays in /proc
// as a zombie until its parent reaps it, which is then polled for.
bool waitUntilGone(std::uint32_t pid, unsigned long long startTime, int pidFd, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    const auto deadline = Clock::now() + milliseconds(timeoutMs);
    bool exited = pidFd < 0;
    for (;;) {
        if (isGone(pid, startTime))
            return true;
        // Without a limit, -1 lets poll() sleep until the exit.
        long long left = -1;
        if (timeoutMs >= 0) {
            left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
        }
        if (!exited) {
            pollfd entry{pidFd, POLLIN, 0};
            exited = ::poll(&entry, 1, static_cast<int>(left)) != 0;
        } else {
            const long long interval = 5;
            std::this_thread::sleep_for(
                milliseconds(left < 0 ? interval : std::min(left, interval)));
        }
    }
}

} // namespace

std::optional<std::vector<ProcessEntry>> snapshot()
{
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    const std::vector<std::uint32_t> pids = listPids(proc);
    ::closedir(proc);
    std::vector<ProcessEntry> entries;
    entries.reserve(pids.size());
    for (const std::uint32_t pid : pids) {
        if (auto name = exeNameOf(pid))
            entries.push_back(ProcessEntry{pid, std::move(*name)});
    }
    return entries;
}

std::optional<std::string> exeName(std::uint32_t pid)
{
    if (pid == 0 || !isProcess(pid))
        return std::nullopt;
    return exeNameOf(pid);
}

std::uint32_t currentProcessId()
{
    return static_cast<std::uint32_t>(::getpid());
}

std::optional<std::vector<std::string>> modulePaths(std::uint32_t pid)
{
    std::ifstream maps(procPath(pid, "maps"));
    if (!maps)
        return std::nullopt;
    std::vector<std::string> paths;
    // A file mapped in several parts shows on several lines; a set keeps the walk linear.
    std::unordered_set<std::string> seen;
    std::string line;
    while (std::getline(maps, line)) {
        auto path = executableMappingPath(line);
        if (path && seen.insert(*path).second)
            paths.push_back(std::move(*path));
    }
    if (maps.bad())
        return std::nullopt;
    return paths;
}

std::optional<std::string> commandLine(std::uint32_t pid)
{
    const auto data = readWholeFile(procPath(pid, "cmdline"));
    if (!data || data->empty())
        return std::nullopt;
    return joinArguments(*data);
}

bool terminate(std::uint32_t pid, bool wait, int timeoutMs)
{
    // Larger values would turn into negative pids, which kill() reads as process groups.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
        return false;
    const auto target = static_cast<pid_t>(pid);
    const int pidFd = openPidFd(target);
    if (pidFd < 0 && errno == ESRCH)
        return false;
    const auto status = statusOf(pid);
    bool ended = status && sendKill(target, pidFd);
    if (ended && wait)
        ended = waitUntilGone(pid, status->startTime, pidFd, timeoutMs);
    if (pidFd >= 0)
        ::close(pidFd);
    return ended;
}

} // namespace platform::process
