// A datagram that arrives on the SNTP client's socket: anyone on the path can send one.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QDateTime>

#include "diagnosis/network/ksntpclient.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A fixed transmit time, so that the fuzzer can learn the echo an answer must carry.
    static const QByteArray request = KSntpClient::request(0xE3C4B5A6u);
    const QByteArray reply(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QDateTime time = KSntpClient::answerTime(reply, request);
    if (time.isValid()) {
        // One NTP era each side of 2036: 1968 to 2104.
        const int year = time.date().year();
        fuzzCheck(year >= 1968 && year <= 2104, "an answer lies within the NTP eras read");
    }
    return 0;
}
