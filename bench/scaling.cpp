// How the process and module lists grow with what they list. Times the calls every caller goes
// through and prints the median of REPEATS calls as "ms=<milliseconds>".
//
//   nimbrel-bench-scaling processes COUNT REPEATS   COUNT idle processes beside this one
//   nimbrel-bench-scaling modules COUNT REPEATS     COUNT distinct files mapped for execution
//                                                   into this process
//   nimbrel-bench-scaling links COUNT FOLDER        only makes the files: FOLDER/module<N>.dll,
//                                                   for a suite process to map
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "host/kprocessutils.h"

namespace {

double medianMs(int repeats, const std::function<void()> &call)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::vector<pid_t> spawnIdle(long count)
{
    std::vector<pid_t> children;
    for (long i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child < 0)
            break;
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;)
                ::pause();
        }
        children.push_back(child);
    }
    return children;
}

int timeProcesses(long count, int repeats)
{
    const std::vector<pid_t> children = spawnIdle(count);
    int listed = 0;
    const double ms = medianMs(repeats, [&listed] {
        processutils::ProcessMap map;
        processutils::processIdsByName(map);
        listed = 0;
        for (const auto &pids : map)
            listed += pids.size();
    });
    for (const pid_t child : children)
        ::kill(child, SIGKILL);
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    if (static_cast<long>(children.size()) != count) {
        std::fprintf(stderr, "only %zu of %ld processes started\n", children.size(), count);
        return 1;
    }
    std::printf("ms=%.3f listed=%d\n", ms, listed);
    return 0;
}

// Links of one small file under distinct names: each mapping shows under its own path.
std::vector<std::string> makeLinks(const std::string &folder, long count)
{
    const std::string base = folder + "/image";
    const int fd = ::open(base.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, 4096) != 0)
        return {};
    ::close(fd);
    std::vector<std::string> paths;
    for (long i = 0; i < count; ++i) {
        std::string path = folder + "/module" + std::to_string(i) + ".dll";
        ::unlink(path.c_str());
        if (::link(base.c_str(), path.c_str()) != 0)
            return {};
        paths.push_back(std::move(path));
    }
    return paths;
}

int timeModules(long count, int repeats)
{
    QTemporaryDir folder;
    long mapped = 0;
    for (const std::string &path : makeLinks(folder.path().toStdString(), count)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 &&
            ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0) != MAP_FAILED)
            ++mapped;
        if (fd >= 0)
            ::close(fd);
    }
    if (mapped != count) {
        std::fprintf(stderr, "only %ld of %ld modules mapped\n", mapped, count);
        return 1;
    }
    const auto self = static_cast<quint32>(::getpid());
    // A text no module has: the whole list is walked.
    const double ms = medianMs(
        repeats, [self] { processutils::findModulePath(self, QStringLiteral("no such module")); });
    std::printf("ms=%.3f\n", ms);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: nimbrel-bench-scaling processes|modules COUNT REPEATS\n"
                             "       nimbrel-bench-scaling links COUNT FOLDER\n");
        return 2;
    }
    const std::string what = argv[1];
    const long count = std::atol(argv[2]);
    if (what == "links")
        return static_cast<long>(makeLinks(argv[3], count).size()) == count ? 0 : 1;
    const int repeats = std::max(1, std::atoi(argv[3]));
    if (what == "processes")
        return timeProcesses(count, repeats);
    if (what == "modules")
        return timeModules(count, repeats);
    return 2;
}
