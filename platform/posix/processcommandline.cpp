#include "platform/processcommandline.h"

#include <fstream>
#include <iterator>

namespace platform {

std::vector<std::string> processCommandLine()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
