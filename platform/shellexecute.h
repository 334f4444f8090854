#pragma once

#include <cstdint>
#include <string>

namespace platform {

// One shell launch, field for field what ShellExecuteExW is handed. Texts are UTF-8.
struct ShellExecuteRequest
{
    std::uint32_t mask = 0;    // SEE_MASK_* flags, passed through unchanged
    std::uintptr_t window = 0; // owner window for any prompt; 0 for none
    std::string verb;          // "open", "runas" (elevated), ...; empty = the default verb
    std::string file;          // the program or document
    std::string parameters;    // one command-line text, quoted the Windows way
    std::string directory;     // working directory; empty = the caller's
    int show = 0;              // SW_* show state
};

// What a successful launch hands back when the mask asks for the process.
struct ShellExecuteProcess
{
    std::uintptr_t handle = 0; // process handle (Windows); 0 elsewhere
    std::int64_t id = 0;       // process id; 0 when unknown
};

// Launches as ShellExecuteExW does and answers whether the launch happened; `process` (may be
// null) is filled on success when the mask has SEE_MASK_NOCLOSEPROCESS.
// POSIX: the only launch this program makes is the elevated one ("runas"), and the system has
// no counterpart to the elevation prompt (no pkexec or sudo is relied on), so every launch
// reports failure, as a declined prompt does on Windows.
bool shellExecute(const ShellExecuteRequest &request, ShellExecuteProcess *process);

} // namespace platform
