// Starts a program and times how long it takes to reach a point that can be seen from outside,
// then ends it and reports its peak resident memory. Plain C++ and xcb, so that the timer itself
// loads nothing the programs it compares load.
//
//   nimbrel-bench-launch [--window | --line TEXT | --exit] [--settle MS] [--timeout MS]
//                        [--stdout FILE] -- PROGRAM [ARGUMENT...]
//
//   --window   the program's first top-level window is mapped and painted: the pixel in its
//              middle is no longer the black of a server started with -br
//   --line     a line of the program's standard error contains TEXT
//   --exit     the program ended by itself
//   --settle   how long the program may go on after that point before it is killed, so that
//              its peak memory includes what follows the first paint (default 0)
//   --stdout   where the program's standard output goes (default: nowhere)
//
// Prints "ms=<milliseconds> rss_kb=<peak resident KiB>" and exits with 0, or says on standard
// error why the point was not reached and exits with 1.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

enum class Until
{
    Window,
    Line,
    Exit,
};

struct Options
{
    Until until = Until::Exit;
    std::string line;
    int settleMs = 0;
    int timeoutMs = 60000;
    std::string standardOutput = "/dev/null";
    std::vector<char *> command;
};

struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: nimbrel-bench-launch [--window | --line TEXT | --exit] "
                         "[--settle MS] [--timeout MS] [--stdout FILE] -- PROGRAM [ARGUMENT...]\n");
    std::exit(2);
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--window")
            options.until = Until::Window;
        else if (option == "--exit")
            options.until = Until::Exit;
        else if (option == "--line" && hasValue)
            options.until = Until::Line, options.line = argv[++i];
        else if (option == "--settle" && hasValue)
            options.settleMs = std::atoi(argv[++i]);
        else if (option == "--timeout" && hasValue)
            options.timeoutMs = std::atoi(argv[++i]);
        else if (option == "--stdout" && hasValue)
            options.standardOutput = argv[++i];
        else
            usage();
    }
    for (++i; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty())
        usage();
    options.command.push_back(nullptr);
    return options;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The program in a process group of its own, so that ending it ends what it started too.
pid_t launch(const Options &options, int errorPipe)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = ::open("/dev/null", O_RDWR);
    const int output =
        ::open(options.standardOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::dup2(null, STDIN_FILENO);
    ::dup2(output >= 0 ? output : null, STDOUT_FILENO);
    ::dup2(errorPipe >= 0 ? errorPipe : null, STDERR_FILENO);
    ::execvp(options.command[0], options.command.data());
    std::_Exit(127);
}

// The program's end and its resource use, once it has ended.
struct Outcome
{
    int status = 0;
    rusage usage = {};
};

bool exited(pid_t child, Outcome *outcome)
{
    return ::wait4(child, &outcome->status, WNOHANG, &outcome->usage) == child;
}

class Display
{
public:
    Display()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (; it.rem; --screenNumber, xcb_screen_next(&it)) {
            if (screenNumber == 0)
                m_root = it.data->root;
        }
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool isValid() const { return m_root != XCB_WINDOW_NONE; }

    // Map notifications of every top-level window from now on.
    void watchTopLevelWindows()
    {
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        xcb_flush(m_connection);
    }

    int fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }

    // A top-level window of `pid` that was mapped since the last call; none when none was.
    xcb_window_t mappedWindowOf(pid_t pid)
    {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                continue;
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event.get());
            if (map->event == m_root && pidOf(map->window) == static_cast<std::uint32_t>(pid))
                return map->window;
        }
        return XCB_WINDOW_NONE;
    }

    // Whether the pixel in the middle of the window shows anything but black.
    bool isPainted(xcb_window_t window)
    {
        const Reply<xcb_get_geometry_reply_t> geometry{
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr)};
        if (!geometry)
            return false;
        const Reply<xcb_get_image_reply_t> image{xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                          static_cast<std::int16_t>(geometry->width / 2),
                          static_cast<std::int16_t>(geometry->height / 2), 1, 1, ~0u),
            nullptr)};
        if (!image)
            return false;
        const std::uint8_t *data = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        for (int i = 0; i < length; ++i) {
            if (data[i] != 0)
                return true;
        }
        return false;
    }

    // Waits until the window is unmapped or destroyed, so that the next start does not find it
    // as another copy's window.
    void waitUntilGone(xcb_window_t window, Clock::time_point deadline)
    {
        while (Clock::now() < deadline) {
            pollfd entry{fileDescriptor(), POLLIN, 0};
            ::poll(&entry, 1, std::min(10, millisecondsLeft(deadline)));
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
                const int type = event->response_type & 0x7f;
                const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event.get());
                const auto *destroy =
                    reinterpret_cast<const xcb_destroy_notify_event_t *>(event.get());
                if ((type == XCB_UNMAP_NOTIFY && unmap->window == window) ||
                    (type == XCB_DESTROY_NOTIFY && destroy->window == window))
                    return;
            }
        }
    }

private:
    xcb_atom_t atom(const char *name)
    {
        const Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr)};
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    std::uint32_t pidOf(xcb_window_t window)
    {
        const Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr)};
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return 0;
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};

// Waits until the program's window is painted; false when it ends or time runs out first.
bool waitForWindow(Display &display, pid_t child, Clock::time_point deadline, Outcome *outcome,
                   xcb_window_t &window)
{
    while (Clock::now() < deadline) {
        if (exited(child, outcome))
            return false;
        if (window == XCB_WINDOW_NONE) {
            pollfd entry{display.fileDescriptor(), POLLIN, 0};
            ::poll(&entry, 1, std::min(10, millisecondsLeft(deadline)));
            window = display.mappedWindowOf(child);
            if (window == XCB_WINDOW_NONE)
                continue;
        }
        if (display.isPainted(window))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

// Reads the program's standard error until a line holds `text`.
bool waitForLine(int errorPipe, const std::string &text, Clock::time_point deadline)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd entry{errorPipe, POLLIN, 0};
        if (::poll(&entry, 1, millisecondsLeft(deadline)) <= 0)
            return false;
        const ssize_t length = ::read(errorPipe, buffer, sizeof buffer);
        if (length <= 0)
            return false;
        pending.append(buffer, static_cast<std::size_t>(length));
        if (pending.find(text) != std::string::npos)
            return true;
        // Keep only the unfinished last line, enough to find the text across two reads.
        const std::size_t lastBreak = pending.rfind('\n');
        if (lastBreak != std::string::npos)
            pending.erase(0, lastBreak + 1);
    }
}

bool waitForExit(pid_t child, Clock::time_point deadline, Outcome *outcome)
{
    while (Clock::now() < deadline) {
        if (exited(child, outcome))
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);
    Display display;
    if (options.until == Until::Window) {
        if (!display.isValid()) {
            std::fprintf(stderr, "no X display\n");
            return 1;
        }
        display.watchTopLevelWindows();
    }
    int pipeEnds[2] = {-1, -1};
    if (options.until == Until::Line && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        return 1;
    }
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(options.timeoutMs);
    const pid_t child = launch(options, pipeEnds[1]);
    if (pipeEnds[1] >= 0)
        ::close(pipeEnds[1]);

    Outcome outcome;
    xcb_window_t window = XCB_WINDOW_NONE;
    bool reached = false;
    bool ended = false;
    switch (options.until) {
    case Until::Window:
        reached = waitForWindow(display, child, deadline, &outcome, window);
        break;
    case Until::Line:
        reached = waitForLine(pipeEnds[0], options.line, deadline);
        break;
    case Until::Exit:
        reached = ended = waitForExit(child, deadline, &outcome);
        break;
    }
    const double elapsed = millisecondsSince(start);
    if (reached && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));

    if (!ended) {
        ::kill(-child, SIGKILL);
        ::wait4(child, &outcome.status, 0, &outcome.usage);
    }
    if (window != XCB_WINDOW_NONE)
        display.waitUntilGone(window, Clock::now() + std::chrono::seconds(2));
    if (!reached) {
        std::fprintf(stderr, "%s did not get there (status %d)\n", options.command[0],
                     outcome.status);
        return 1;
    }
    std::printf("ms=%.3f rss_kb=%ld\n", elapsed, outcome.usage.ru_maxrss);
    return 0;
}
