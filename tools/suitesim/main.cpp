// The suite simulator: stands in for one of the suite's processes. It sets itself up as the
// options ask, prints "ready" and stays until killed.
//   --load PATH          ELF files are dlopen'ed; any other file is mapped for execution, the
//                        way the Windows loader maps an image
//   --mutex NAME         creates and owns the named mutex
//   --connect HOST:PORT  IPv4 TCP connection; --send TEXT sends TEXT on each connection, and
//   --send-every MS      sends it again every MS milliseconds
//   --window KIND        top-level windows (see simwindows.h)
//   --spawn-child        forks an idle child, reaped whenever it exits; prints "child <pid>"
// Other arguments are ignored. A failed step prints "failed <what>" and exits with 1.
#include "platform/namedmutex.h"
#include "tools/suitesim/simwindows.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include <unistd.h>

namespace {

struct Options
{
    std::vector<std::string> loads;
    std::vector<std::string> mutexes;
    std::vector<std::string> connects;
    std::vector<std::string> windows;
    std::string sendText;
    bool send = false;
    int sendEveryMs = 0;
    bool spawnChild = false;
};

Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--spawn-child") {
            options.spawnChild = true;
        } else if (!hasValue) {
            continue;
        } else if (option == "--load") {
            options.loads.push_back(argv[++i]);
        } else if (option == "--mutex") {
            options.mutexes.push_back(argv[++i]);
        } else if (option == "--connect") {
            options.connects.push_back(argv[++i]);
        } else if (option == "--window") {
            options.windows.push_back(argv[++i]);
        } else if (option == "--send") {
            options.sendText = argv[++i];
            options.send = true;
        } else if (option == "--send-every") {
            options.sendEveryMs = std::atoi(argv[++i]);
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

// The child does nothing but exist; it dies with its parent so no test leaks it.
void spawnChild()
{
    struct sigaction action = {};
    action.sa_handler = reapChildren;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGCHLD, &action, nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        fail("spawn-child: " + std::string(std::strerror(errno)));
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        for (;;)
            ::pause();
    }
    std::cout << "child " << child << std::endl;
}

} // namespace

int main(int argc, char **argv)
{
    // A test that crashes must not leave its stand-ins behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const Options options = parseOptions(argc, argv);
    // First, so that the child is a bare copy that holds none of the resources below.
    if (options.spawnChild)
        spawnChild();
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
    std::cout << "ready" << std::endl;
    for (;;) {
        if (options.send && options.sendEveryMs > 0) {
            ::usleep(static_cast<useconds_t>(options.sendEveryMs) * 1000);
            // A peer that went away ends nothing: the process stays until killed.
            sendAll(sockets, options.sendText);
        } else {
            ::pause();
        }
    }
}
