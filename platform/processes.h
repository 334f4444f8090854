#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The processes of the machine, the modules they loaded, their command lines, and ending them.
// Texts are UTF-8. Failures come back as an empty optional or false; nothing throws.
//
// POSIX: the numeric entries of /proc. A process that vanishes during a walk is skipped.
namespace platform::process {

// One process of a snapshot.
struct ProcessEntry
{
    std::uint32_t pid = 0;
    // The executable's file name without its folder (Windows: the last "\" part of the entry's
    // file name). POSIX: the base name of /proc/PID/exe without a trailing " (deleted)"; the
    // 15-character /proc/PID/comm when exe cannot be read (other users' processes without
    // root, kernel threads). May be empty.
    std::string exeName;
};

// Every process at one moment, in snapshot order (POSIX: ascending pid). Empty optional when
// no snapshot can be taken.
std::optional<std::vector<ProcessEntry>> snapshot();

// The name a snapshot would list the process under (see ProcessEntry), looked up for that one
// process; empty optional when a snapshot would not list it. Windows: the entry of a process
// snapshot. POSIX: read for that pid alone; the id of a thread other than a process's first is
// no process and gives nothing.
std::optional<std::string> exeName(std::uint32_t pid);

// The calling process's id.
std::uint32_t currentProcessId();

// Full paths of the modules the process has loaded: its executable image and every library or
// image file mapped for execution, each path once, in load-address order. Windows: a module
// snapshot (TH32CS_SNAPMODULE) sorted by base address. POSIX: the file paths of the executable
// mappings in /proc/PID/maps (" (deleted)" removed). Empty optional when the
// process cannot be inspected (gone, access denied).
std::optional<std::vector<std::string>> modulePaths(std::uint32_t pid);

// The process's command line as one text. Windows: the text it was started with, read from the
// process's own memory (NtQueryInformationProcess, the PEB's parameters block), which works for
// 32-bit processes like this program. POSIX: the
// arguments of /proc/PID/cmdline joined by blanks, each quoted the way CommandLineToArgvW would
// need to read it back. Empty optional when it cannot be read; kernel threads and zombies, which
// have none, count as unreadable.
std::optional<std::string> commandLine(std::uint32_t pid);

// Ends the process at once (Windows: TerminateProcess with exit code 0; POSIX: SIGKILL). With
// `wait`, also waits up to `timeoutMs` milliseconds until it is gone (POSIX: /proc/PID no longer
// exists, that is, it was also reaped); a negative time-out waits without limit. True only when
// the process was ended and, with `wait`, was gone in time.
bool terminate(std::uint32_t pid, bool wait, int timeoutMs);

} // namespace platform::process
