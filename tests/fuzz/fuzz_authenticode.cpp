// The Authenticode signature of a Windows image found on disk: the certificate table, the
// PKCS#7 signature in it and the ranges its digest covers.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/authenticode.h"
#include "tests/fuzz/fuzzsupport.h"

namespace authenticode = platform::authenticode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A copy of exactly the input's size, so that a read past its end is one outside the
    // allocation.
    const std::vector<std::uint8_t> image(data, data + size);

    const platform::pe::Bytes file(image.data(), image.size());
    if (const auto der = authenticode::signedData(file)) {
        fuzzCheck(der->data() >= image.data() && der->size() <= image.size() &&
                      std::size_t(der->data() - image.data()) <= image.size() - der->size(),
                  "the signature lies inside the image");
    }

    std::size_t end = 0;
    for (const auto &[first, second] : authenticode::digestRanges(image.data(), image.size())) {
        fuzzCheck(end <= first && first <= second && second <= image.size(),
                  "digest ranges are in order and inside the image");
        end = second;
    }

    authenticode::signerName(image.data(), image.size());
    // Without any trust anchor nothing is trusted, whatever the image carries.
    authenticode::TrustAnchors none;
    none.systemStore = false;
    fuzzCheck(!authenticode::isSignatureTrusted(image.data(), image.size(), none),
              "no anchor, no trust");
    return 0;
}
