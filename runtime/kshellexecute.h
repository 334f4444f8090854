#pragma once

#include <QString>
#include <QtGlobal>

namespace tessrt {
namespace kunsafe {

// Mask and show values of the shell launch, with the values Windows gives them.
constexpr quint32 kSeeMaskNoCloseProcess = 0x00000040; // hand back the process
constexpr quint32 kSeeMaskNoAsync = 0x00000100;
constexpr quint32 kSeeMaskFlagNoUi = 0x00000400;
constexpr int kSwShowNormal = 1;

// What a caller fills for one shell launch, field for field a SHELLEXECUTEINFOW.
struct KShellExecuteInfo
{
    quint32 size = 0;     // in: must be sizeof(KShellExecuteInfo)
    quint32 mask = 0;     // in: kSeeMask* flags
    quintptr window = 0;  // in: owner window for a prompt; 0 for none
    QString verb;         // in: "runas" asks for elevation; empty = the default verb
    QString file;         // in: program or document
    QString parameters;   // in: one command-line text, quoted the Windows way
    QString directory;    // in: working directory; empty = ours
    int show = 0;         // in: show state, e.g. kSwShowNormal
    quintptr process = 0; // out: process handle with kSeeMaskNoCloseProcess (Windows only)
    qint64 processId = 0; // out: process id with kSeeMaskNoCloseProcess, when known
};

// The shell launch, elevated with the "runas" verb: true when the program was started.
// Unsafe in the sense that it starts whatever it is given with the rights asked for; callers
// pass fixed programs only. A null `info` or a wrong `size` fails without launching. On Linux
// nothing is launched and the answer is false (see platform/shellexecute.h).
bool KShellExecuteExW(KShellExecuteInfo *info);

} // namespace kunsafe
} // namespace tessrt
