// The HTTPDNS service's answer: a JSON array of objects with text members, taken whole or
// not at all.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QChar>
#include <QString>

#include "diagnosis/network/khttpdns.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/fuzz/qtjsonleak.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const auto answer = httpdns::parseAnswer(bytes);
    if (!answer)
        return 0;
    fuzzCheck(bytes.size() <= httpdns::kMaxAnswerBytes, "an answer over the limit is refused");
    int addresses = 0;
    for (auto it = answer->cbegin(); it != answer->cend(); ++it) {
        // Hosts become settings groups: one plain name each, never a path.
        fuzzCheck(!it.key().isEmpty(), "a host has a name");
        fuzzCheck(!it.key().contains(QLatin1Char('/')) && !it.key().contains(QLatin1Char('\\')),
                  "a host name holds no path separator");
        addresses += it.value().size();
    }
    // Every address (even an empty piece) stands in the answer behind at least one byte.
    fuzzCheck(addresses <= bytes.size(), "no more addresses than bytes");
    return 0;
}
