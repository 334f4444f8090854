// A datagram the traffic probe captures: any host on the network can shape one.

#include <cstddef>
#include <cstdint>

#include "host/kipv4datagram.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 0x7fffffff)
        return 0;
    const int received = static_cast<int>(size);
    const auto segment = parseTcpSegment(data, received);
    if (segment)
        fuzzCheck(segment->payloadLength >= 0 && segment->payloadLength <= received,
                  "the payload lies within the bytes received");
    return 0;
}
