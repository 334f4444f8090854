#include "platform/systeminfo.h"

#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace platform::system {
namespace {

std::string environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

bool isAdministrator()
{
    return ::geteuid() == 0;
}

OsVersion osVersion()
{
    return OsVersion{10, 0, 0};
}

std::string specialFolder(SpecialFolder)
{
    // An empty variable counts as unset, as the XDG rules say.
    const std::string dataHome = environmentValue("XDG_DATA_HOME");
    if (!dataHome.empty())
        return dataHome;
    const std::string home = environmentValue("HOME");
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string executablePath()
{
    // readlink does not say whether it cut the path short, so grow until it fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

bool isPackagedApplication()
{
    return false;
}

} // namespace platform::system
