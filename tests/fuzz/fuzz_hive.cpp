// The registry hive file: what the user's disk holds may be cut short, changed or hostile.
// A hive that parses must also write back to the same tree.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/posix/hive.h"
#include "tests/fuzz/fuzzsupport.h"

namespace hive = platform::registry::hive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto tree = hive::parse(std::string(reinterpret_cast<const char *>(data), size));
    if (!tree)
        return 0;
    const std::string written = hive::serialize(*tree);
    const auto again = hive::parse(written);
    fuzzCheck(again.has_value(), "a written hive parses");
    fuzzCheck(*again == *tree, "a written hive parses to the tree it was written from");
    fuzzCheck(hive::serialize(*again) == written, "writing a tree twice gives the same text");
    return 0;
}
