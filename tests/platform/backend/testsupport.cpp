/*
 * Provides the shared helpers of the backend tests over Win32 and POSIX: Wine detection, temporary
 * folders, redirection of settings stores, copying the running executable and polling with a
 * deadline. ChildProcess starts, waits for and kills helper processes. holdUntilKilled is the body
 * of a helper process: it acquires a library, a named mutex or a loopback connection, signals
 * readiness through a file, then sleeps. The classes keep sockets as std::intptr_t and convert
 * them back through asSocket, with kNoSocket marking a socket that was never opened.
 */
#include "tests/platform/backend/testsupport.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/dynamiclibrary.h"
#include "platform/namedmutex.h"
#include "platform/processes.h"
#include "platform/systeminfo.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
// posix_spawn is handed this to pass the parent's environment on to the child.
extern char **environ;
#endif

namespace testsupport {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;

void closeSocket(Socket socket)
{
    closesocket(socket);
}

bool startSockets()
{
    // Winsock is started once per process, on first use, and the result is cached for later calls.
    static const bool started = [] {
        WSADATA data = {};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::wstring widen(const std::string &text)
{
    // The first call measures the UTF-16 length and the second fills the buffer. Empty or
    // unconvertible input gives an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

// One argument as CommandLineToArgvW reads it back: backslashes are literal unless a quote
// follows them.
std::wstring quoted(const std::wstring &argument)
{
    // An empty argument still needs quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and one more escapes the quote; elsewhere they
        // stay as they are. For a\"b the run of one backslash becomes three, giving a\\\"b.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}
#else
using Socket = int;
const Socket kNoSocket = -1;

void closeSocket(Socket socket)
{
    ::close(socket);
}

bool startSockets()
{
    return true;
}
#endif

Socket asSocket(std::intptr_t value)
{
    return static_cast<Socket>(value);
}

// Returns 0 when the address can't be read, which LoopbackConnection treats as invalid.
std::uint16_t localPort(Socket socket)
{
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port);
}

sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

const auto kPollInterval = std::chrono::milliseconds(20);

} // namespace

bool runsUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports wine_get_version, so native Windows gives false.
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

std::string executableSuffix()
{
#ifdef _WIN32
    return ".exe";
#else
    return std::string();
#endif
}

TemporaryFolder::TemporaryFolder()
{
    // The counter keeps the folders of one process apart, and the process id keeps concurrent test
    // programs apart.
    static std::atomic<int> counter{0};
    const std::string name = "nimbrel-backend-" +
                             std::to_string(platform::process::currentProcessId()) + "-" +
                             std::to_string(counter++);
    m_path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(m_path);
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ignored);
}

void isolateStores()
{
#ifndef _WIN32
    // Static, so the folder lives until the program ends and the variables set below keep pointing
    // into it.
    static const TemporaryFolder stores;
    ::setenv("XDG_CONFIG_HOME", (stores.path() / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (stores.path() / "data").c_str(), 1);
    ::setenv("NIMBREL_MACHINE_STORE", (stores.path() / "machine").c_str(), 1);
#endif
}

std::filesystem::path copyOfSelf(const std::filesystem::path &folder, const std::string &name)
{
    const std::filesystem::path copy = folder / name;
    // Overwrites an earlier copy of the same name.
    std::filesystem::copy_file(platform::system::executablePath(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy;
}

std::filesystem::path testModulePath()
{
    return std::filesystem::path(platform::system::executablePath()).parent_path() /
           NIMBREL_BACKEND_MODULE_NAME;
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // The condition is tried before the deadline is checked, so a timeout of 0 still tests it
    // once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

ChildProcess::~ChildProcess()
{
    // A child that is still running is killed and then reaped within 10 seconds, so no test leaves
    // a process behind.
    if (m_running) {
#ifdef _WIN32
        TerminateProcess(reinterpret_cast<HANDLE>(m_handle), 1);
#else
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
#endif
        waitForExit(10000);
    }
#ifdef _WIN32
    // Still set when waitForExit timed out or was never reached.
    if (m_handle)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#endif
}

bool ChildProcess::start(const std::filesystem::path &program,
                         const std::vector<std::string> &arguments)
{
#ifdef _WIN32
    // The program is repeated as the first argument. line.data() is passed because CreateProcessW
    // may write into the command-line buffer.
    std::wstring line = quoted(program.wstring());
    for (const std::string &argument : arguments)
        line += L" " + quoted(widen(argument));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Only the process handle is kept; the thread handle isn't needed.
    CloseHandle(process.hThread);
    m_handle = reinterpret_cast<std::uintptr_t>(process.hProcess);
    m_pid = process.dwProcessId;
#else
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // These pointers point into all, which outlives the spawn call.
    for (std::string &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // argv[0] is used as the path itself, with no PATH search, and the child inherits this
    // process's environment.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    m_pid = static_cast<std::uint32_t>(pid);
#endif
    m_running = true;
    return true;
}

std::optional<int> ChildProcess::waitForExit(int timeoutMs)
{
    // Returns nullopt both before a successful start and after the exit has been collected.
    if (!m_running)
        return std::nullopt;
#ifdef _WIN32
    const HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    DWORD code = 0;
    // On timeout the child keeps running and m_running stays true, so the destructor still kills
    // it.
    if (WaitForSingleObject(handle, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(handle, &code))
        return std::nullopt;
    m_running = false;
    CloseHandle(handle);
    m_handle = 0;
    return static_cast<int>(code);
#else
    int status = 0;
    const bool ended = waitUntil(
        [&] { return ::waitpid(static_cast<pid_t>(m_pid), &status, WNOHANG) > 0; }, timeoutMs);
    if (!ended)
        return std::nullopt;
    m_running = false;
    // A death by signal maps to 128 plus the signal number, for example 137 for SIGKILL.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

void closeProcessHandle(std::uintptr_t handle)
{
#ifdef _WIN32
    // POSIX has no process handle, so only Windows closes anything.
    if (handle)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
#else
    (void)handle;
#endif
}

int holdUntilKilled(const std::vector<std::string> &arguments)
{
    platform::DynamicLibrary module;
    std::unique_ptr<platform::NamedMutex> mutex;
    std::unique_ptr<LoopbackConnection> connection;
    std::string ready;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // An option missing its value is skipped rather than read past the end.
        const bool hasValue = i + 1 < arguments.size();
        // Exit codes 2, 3 and 4 tell the parent which resource couldn't be taken.
        if (arguments[i] == "--module" && hasValue && !module.load(arguments[++i]))
            return 2;
        if (arguments[i] == "--mutex" && hasValue) {
            // The second argument asks for the mutex to be owned on creation; isOwned confirms
            // this process got it.
            mutex = platform::NamedMutex::create(arguments[++i], true);
            if (!mutex || !mutex->isOwned())
                return 3;
        }
        if (arguments[i] == "--listen") {
            connection = std::make_unique<LoopbackConnection>();
            if (!connection->isValid())
                return 4;
        }
        if (arguments[i] == "--ready" && hasValue)
            ready = arguments[++i];
    }
    // Written only after every requested resource is held, so the parent can wait for this file
    // before checking them.
    std::ofstream(ready) << "ready\n";
    // Ends by itself should the test that started it fail to.
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
}

LoopbackConnection::LoopbackConnection()
{
    if (!startSockets())
        return;
    // Each socket is stored as soon as it exists, so the destructor closes it even after an early
    // return.
    const Socket listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    m_listener = static_cast<std::intptr_t>(listener);
    // Port 0 lets the system pick a free port, which localPort reads back.
    sockaddr_in address = loopback(0);
    // Each early return leaves m_valid unset.
    if (listener == kNoSocket ||
        bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0)
        return;
    m_listenPort = localPort(listener);
    address = loopback(m_listenPort);
    const Socket client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    m_client = static_cast<std::intptr_t>(client);
    if (client == kNoSocket ||
        connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return;
    m_clientPort = localPort(client);
    // The connection is already queued on the listener, so accept returns it at once.
    const Socket accepted = accept(listener, nullptr, nullptr);
    m_accepted = static_cast<std::intptr_t>(accepted);
    m_valid = accepted != kNoSocket && m_listenPort != 0 && m_clientPort != 0;
}

LoopbackConnection::~LoopbackConnection()
{
    for (const std::intptr_t socket : {m_accepted, m_client, m_listener}) {
        if (asSocket(socket) != kNoSocket)
            closeSocket(asSocket(socket));
    }
}

// Sends from the client side and reads the same bytes back on the accepted side before sending the
// next chunk. Neither socket buffer fills, so the loop can't stall. For 10000 bytes the chunks are
// 4096, 4096 and 1808.
bool LoopbackConnection::exchange(std::size_t bytes)
{
    if (!m_valid)
        return false;
    const std::string chunk(4096, 'x');
    std::vector<char> sink(chunk.size());
    for (std::size_t done = 0; done < bytes;) {
        const int wanted = static_cast<int>(std::min(chunk.size(), bytes - done));
        const int sent = send(asSocket(m_client), chunk.data(), wanted, 0);
        if (sent <= 0)
            return false;
        for (int received = 0; received < sent;) {
            const int got = recv(asSocket(m_accepted), sink.data(), sent - received, 0);
            // A closed or failed socket ends the exchange with false.
            if (got <= 0)
                return false;
            received += got;
        }
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

bool sendLoopbackDatagram(std::uint16_t port, const std::string &payload)
{
    if (!startSockets())
        return false;
    // A throwaway UDP socket, closed after one send.
    const Socket sender = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sender == kNoSocket)
        return false;
    const sockaddr_in address = loopback(port);
    const int sent = sendto(sender, payload.data(), static_cast<int>(payload.size()), 0,
                            reinterpret_cast<const sockaddr *>(&address), sizeof address);
    closeSocket(sender);
    // True only when the whole payload went out as one datagram.
    return sent == static_cast<int>(payload.size());
}

} // namespace testsupport
