#include "platform/processcommandline.h"

#include "platform/posix/readfile.h"

namespace platform {

std::vector<std::string> processCommandLine()
{
    const std::string data = posix::readWholeFile("/proc/self/cmdline").value_or(std::string());
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    while (start < data.size()) {
        auto end = data.find('\0', start);
        // A process that rewrote its argument area may have lost the final NUL.
        if (end == std::string::npos)
            end = data.size();
        arguments.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

} // namespace platform
