#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The version resource of a Windows image file (PE32 or PE32+), read portably from the file's
// bytes: resource directory -> RT_VERSION -> VS_VERSION_INFO -> VS_FIXEDFILEINFO. Every offset
// and size read from the file is checked against the file, so a truncated or hostile file gives
// an empty result, never a read outside it.
namespace platform::pe {

struct FixedFileVersion
{
    std::uint32_t fileVersionMS = 0; // dwFileVersionMS: major << 16 | minor
    std::uint32_t fileVersionLS = 0; // dwFileVersionLS: build << 16 | revision
};

// The fixed file version of the first version resource (first name, first language); empty
// when the data is not a PE image or has no well-formed version resource.
std::optional<FixedFileVersion> fixedFileVersion(const std::uint8_t *data, std::size_t size);

// The same for a file on disk; empty when it cannot be read.
std::optional<FixedFileVersion> fixedFileVersionOfFile(const std::string &path);

} // namespace platform::pe
