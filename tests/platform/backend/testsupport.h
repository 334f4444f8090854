#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the backend tests need around the call under test, for both systems: folders, helper
// processes and loopback sockets. The operating-system calls stay in testsupport.cpp.
namespace testsupport {

// Points the file-backed stores (POSIX: the registry hives and the data folder) at a fresh
// temporary folder for the rest of the run, so that no case reaches the real user's or
// machine's settings however the program was started. Windows keeps the system's registry: the
// test command runs the programs in a throw-away Wine prefix.
void isolateStores();

// True when this Windows program runs under Wine rather than on Windows.
bool runsUnderWine();

// ".exe" where programs carry it.
std::string executableSuffix();

// A fresh folder below the system's temporary folder, removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// This test program, copied into `folder` as `name`: a helper process under a name of its own.
std::filesystem::path copyOfSelf(const std::filesystem::path &folder, const std::string &name);

// The test module library built beside the test programs.
std::filesystem::path testModulePath();

// Polls `condition` every 20 ms for up to `timeoutMs`.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

// A started helper process; killed and reaped when the object goes, if still running.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts `program` with `arguments` (each passed through unchanged); false when it did not
    // start.
    bool start(const std::filesystem::path &program, const std::vector<std::string> &arguments);
    std::uint32_t pid() const { return m_pid; }
    // The exit code once it has ended within `timeoutMs`; collects it, so that its pid is free.
    std::optional<int> waitForExit(int timeoutMs);

private:
    std::uint32_t m_pid = 0;
    std::uintptr_t m_handle = 0; // Windows process handle
    bool m_running = false;
};

// Closes a process handle that a launch handed over (Windows; nothing elsewhere).
void closeProcessHandle(std::uintptr_t handle);

// The helper role that holds what a test asks for until it is killed: "--module <path>" loads
// a library, "--mutex <name>" owns a named mutex, "--listen" keeps a loopback TCP connection
// open; then the file named by "--ready <path>" is written.
int holdUntilKilled(const std::vector<std::string> &arguments);

// A loopback TCP connection within this process: a listener on 127.0.0.1, a client connected
// to it and the accepted end.
class LoopbackConnection
{
public:
    LoopbackConnection();
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection &) = delete;
    LoopbackConnection &operator=(const LoopbackConnection &) = delete;

    bool isValid() const { return m_valid; }
    std::uint16_t listenPort() const { return m_listenPort; }
    std::uint16_t clientPort() const { return m_clientPort; }
    // Sends `bytes` bytes from the client and reads them all at the accepted end.
    bool exchange(std::size_t bytes);

private:
    std::intptr_t m_listener = -1;
    std::intptr_t m_client = -1;
    std::intptr_t m_accepted = -1;
    std::uint16_t m_listenPort = 0;
    std::uint16_t m_clientPort = 0;
    bool m_valid = false;
};

// Sends one UDP datagram with `payload` to 127.0.0.1:`port`.
bool sendLoopbackDatagram(std::uint16_t port, const std::string &payload);

} // namespace testsupport
