#pragma once

#include <cerrno>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace platform::posix {

// The whole content of a file; empty when it cannot be opened or read. Plain read(2) on
// purpose: /proc files of a process that ends while they are read fail with ESRCH, and a
// std::filebuf turns such a read error into an exception.
inline std::optional<std::string> readWholeFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string data;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            data.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            if (got < 0)
                return std::nullopt;
            return data;
        }
    }
}

} // namespace platform::posix
