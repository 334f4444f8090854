/*
 * Names a fixed directory for system tools, whatever the environment holds.
 */
#include "platform/systemdirectory.h"

namespace platform::system {

std::string systemToolDirectory()
{
    return "/usr/sbin";
}

} // namespace platform::system
