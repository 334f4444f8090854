// The feedback configuration as the CDN publishes it: a JSON object, taken whole or not at all.

#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "services/feedback/kfeedbackanswer.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/qtjsonleak.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const auto answer = KFeedbackAnswer::parse(bytes);
    if (!answer)
        return 0;
    fuzzCheck(bytes.size() <= KFeedbackAnswer::kMaxSize, "an answer over the limit is refused");
    fuzzCheck(!answer->ttl || *answer->ttl >= 0, "a time to live is not negative");
    // Every entry stands in the answer as an object of at least two bytes.
    fuzzCheck(answer->entries.size() <= bytes.size() / 2, "no more entries than objects");
    return 0;
}
