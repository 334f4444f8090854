/*
 * Never launches anything: it clears any process record given, then reports failure.
 */
#include "platform/shellexecute.h"

namespace platform {

bool shellExecute(const ShellExecuteRequest &, ShellExecuteProcess *process)
{
    if (process)
        *process = ShellExecuteProcess{};
    return false;
}

} // namespace platform
