// The suite simulator: stands in for one of the suite's processes. It sets itself up as the
// options ask, prints "ready" and stays until killed.
//   --log FILE           first of all appends a line to FILE: its pid and its arguments, each
//                        after a tab
//   --delay MS           waits MS milliseconds before setting anything up, like a service that
//                        is slow to come up
//   --load PATH          ELF files are dlopen'ed; any other file is mapped for execution, the
//                        way the Windows loader maps an image
//   --mutex NAME         creates and owns the named mutex
//   --connect HOST:PORT  IPv4 TCP connection; --send TEXT sends TEXT on each connection, and
//   --send-every MS      sends it again every MS milliseconds
//   --window KIND        top-level windows (see simwindows.h)
//   --spawn-child        forks an idle child, reaped whenever it exits; prints "child <pid>"
//   --exec-child PROGRAM ARGUMENT...
//                        takes every argument after it: once set up, starts PROGRAM with those
//                        arguments as its child, reaped whenever it exits; prints "child <pid>".
//                        The child dies with this process.
//   --outlive-parent     does not die with its parent (a copy that a program starts detached)
//   --watch-pid PID      ends once process PID is gone, so a detached copy does not outlive the
//                        test that planned it
// A copy also takes one argument a line from the file named like itself plus ".options",
// after those of its command line, so that a copy started by the program under test (as the
// suite's launcher) does what the test planned. Other arguments are ignored. A failed step
// prints "failed <what>" and exits with 1.
#include "platform/namedmutex.h"
#include "tools/suitesim/simwindows.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Options
{
    std::vector<std::string> loads;
    std::vector<std::string> mutexes;
    std::vector<std::string> connects;
    std::vector<std::string> windows;
    std::vector<std::string> childCommand; // program, then its arguments
    std::string sendText;
    std::string logPath;
    bool send = false;
    int sendEveryMs = 0;
    int delayMs = 0;
    pid_t watchPid = 0;
    bool spawnChild = false;
    bool outliveParent = false;
};

// The command line's arguments, then those of the options file beside the executable.
std::vector<std::string> allArguments(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return arguments;
    std::ifstream file(std::string(self, static_cast<std::size_t>(length)) + ".options");
    for (std::string line; std::getline(file, line);)
        arguments.push_back(line);
    return arguments;
}

Options parseOptions(const std::vector<std::string> &arguments)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--spawn-child") {
            options.spawnChild = true;
        } else if (option == "--outlive-parent") {
            options.outliveParent = true;
        } else if (!hasValue) {
            continue;
        } else if (option == "--exec-child") {
            options.childCommand.assign(arguments.begin() + static_cast<long>(i) + 1,
                                        arguments.end());
            break;
        } else if (option == "--load") {
            options.loads.push_back(arguments[++i]);
        } else if (option == "--mutex") {
            options.mutexes.push_back(arguments[++i]);
        } else if (option == "--connect") {
            options.connects.push_back(arguments[++i]);
        } else if (option == "--window") {
            options.windows.push_back(arguments[++i]);
        } else if (option == "--send") {
            options.sendText = arguments[++i];
            options.send = true;
        } else if (option == "--send-every") {
            options.sendEveryMs = std::atoi(arguments[++i].c_str());
        } else if (option == "--delay") {
            options.delayMs = std::atoi(arguments[++i].c_str());
        } else if (option == "--log") {
            options.logPath = arguments[++i];
        } else if (option == "--watch-pid") {
            options.watchPid = static_cast<pid_t>(std::atoi(arguments[++i].c_str()));
        }
    }
    return options;
}

[[noreturn]] void fail(const std::string &what)
{
    std::cout << "failed " << what << std::endl;
    std::exit(1);
}

bool isElf(const std::string &path)
{
    char magic[4] = {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool elf =
        ::read(fd, magic, sizeof magic) == sizeof magic && std::memcmp(magic,
                                                                       "\x7f"
                                                                       "ELF",
                                                                       sizeof magic) == 0;
    ::close(fd);
    return elf;
}

// The whole file as one executable mapping of its path, kept for the life of the process.
bool mapImage(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info = {};
    void *image = MAP_FAILED;
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        image = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ | PROT_EXEC,
                       MAP_PRIVATE, fd, 0);
    ::close(fd);
    return image != MAP_FAILED;
}

void load(const std::string &path)
{
    if (isElf(path)) {
        if (!::dlopen(path.c_str(), RTLD_NOW))
            fail("load " + path + ": " + ::dlerror());
    } else if (!mapImage(path)) {
        fail("load " + path + ": " + std::strerror(errno));
    }
}

int connectTo(const std::string &endpoint)
{
    const auto colon = endpoint.rfind(':');
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    if (colon == std::string::npos ||
        ::inet_pton(AF_INET, endpoint.substr(0, colon).c_str(), &address.sin_addr) != 1)
        fail("connect " + endpoint + ": bad address");
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(endpoint.c_str() + colon + 1)));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        fail("connect " + endpoint + ": " + std::strerror(errno));
    return fd;
}

bool sendAll(const std::vector<int> &sockets, const std::string &text)
{
    bool sent = true;
    for (const int fd : sockets)
        sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) >= 0 && sent;
    return sent;
}

void reapChildren(int)
{
    const int savedErrno = errno;
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = savedErrno;
}

void appendLog(const std::string &path, const std::vector<std::string> &arguments)
{
    std::string line = std::to_string(::getpid());
    for (const std::string &argument : arguments)
        line += '\t' + argument;
    line += '\n';
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        fail("log " + path);
    ::close(fd);
}

// Forks a child that dies with this process, so no test leaks it; the child runs `body` once
// this process has printed "child <pid>", so that line comes before anything the child prints.
// A stopped parent cannot reap it, which is how a test keeps a killed child in the process list.
template <typename Body>
void forkChild(const char *what, Body body)
{
    struct sigaction action = {};
    action.sa_handler = reapChildren;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGCHLD, &action, nullptr);
    int go[2];
    if (::pipe2(go, O_CLOEXEC) != 0)
        fail(std::string(what) + ": " + std::strerror(errno));
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        fail(std::string(what) + ": " + std::strerror(errno));
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        ::close(go[1]);
        char byte;
        while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        body();
        ::_exit(127);
    }
    ::close(go[0]);
    std::cout << "child " << child << std::endl;
    ::close(go[1]);
}

// The child does nothing but exist.
void spawnChild()
{
    forkChild("spawn-child", [] {
        for (;;)
            ::pause();
    });
}

void execChild(const std::vector<std::string> &command)
{
    forkChild("exec-child", [&command] {
        std::vector<char *> argv;
        for (const std::string &argument : command)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
    });
}

// Sleeps the whole time, signals (a reaped child) notwithstanding.
void sleepMs(int ms)
{
    timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

bool isGone(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Sends on schedule and watches the test's process; stays until killed otherwise.
[[noreturn]] void stay(const Options &options, const std::vector<int> &sockets)
{
    const bool sendsAgain = options.send && options.sendEveryMs > 0;
    if (!sendsAgain && options.watchPid <= 0) {
        for (;;)
            ::pause();
    }
    const int tickMs = options.watchPid > 0
                           ? (sendsAgain ? std::min(options.sendEveryMs, 100) : 100)
                           : options.sendEveryMs;
    int sinceSendMs = 0;
    for (;;) {
        sleepMs(tickMs);
        if (isGone(options.watchPid))
            std::exit(0);
        sinceSendMs += tickMs;
        if (sendsAgain && sinceSendMs >= options.sendEveryMs) {
            sinceSendMs = 0;
            // A peer that went away ends nothing: the process stays until killed.
            sendAll(sockets, options.sendText);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments = allArguments(argc, argv);
    const Options options = parseOptions(arguments);
    // A test that crashes must not leave its stand-ins behind.
    if (!options.outliveParent)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!options.logPath.empty())
        appendLog(options.logPath, arguments);
    // First, so that the child is a bare copy that holds none of the resources below.
    if (options.spawnChild)
        spawnChild();
    if (options.delayMs > 0)
        sleepMs(options.delayMs);
    for (const std::string &path : options.loads)
        load(path);
    std::vector<std::unique_ptr<platform::NamedMutex>> mutexes;
    for (const std::string &name : options.mutexes) {
        auto mutex = platform::NamedMutex::create(name, true);
        if (!mutex || !mutex->isOwned())
            fail("mutex " + name);
        mutexes.push_back(std::move(mutex));
    }
    std::vector<int> sockets;
    for (const std::string &endpoint : options.connects)
        sockets.push_back(connectTo(endpoint));
    if (options.send && !sendAll(sockets, options.sendText))
        fail("send: " + std::string(std::strerror(errno)));
    std::string error;
    if (!simwindows::create(options.windows, error))
        fail("window: " + error);
    if (!options.childCommand.empty())
        execChild(options.childCommand);
    std::cout << "ready" << std::endl;
    stay(options, sockets);
}
