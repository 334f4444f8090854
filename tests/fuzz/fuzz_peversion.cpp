// The version resource of a Windows image file found on disk.

#include <cstddef>
#include <cstdint>

#include "platform/peversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    platform::pe::fixedFileVersion(data, size);
    return 0;
}
