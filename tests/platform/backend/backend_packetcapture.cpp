#include <cstdint>
#include <string>
#include <vector>

#include "platform/packetcapture.h"
#include "platform/processes.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

using platform::capture::CaptureSocket;

namespace {

constexpr std::uint8_t kUdp = 17;
constexpr std::uint16_t kDiscardPort = 9;

// Whether the datagram is IPv4 carrying UDP whose payload holds `marker`.
bool carries(const std::vector<std::uint8_t> &datagram, long length, const std::string &marker)
{
    if (length < 28 || (datagram[0] & 0xF0) != 0x40 || datagram[9] != kUdp)
        return false;
    const std::string bytes(datagram.begin(), datagram.begin() + length);
    return bytes.find(marker) != std::string::npos;
}

} // namespace

TEST_CASE(refusedCaptureAnswersNothing)
{
    CaptureSocket socket;
    if (socket.valid())
        SKIP("this process may capture");
    // Without administrator rights (CAP_NET_RAW), and under Wine, which has no raw sockets for
    // every IP protocol, no socket is made and every step answers the quiet failure.
    std::vector<std::uint8_t> buffer(64);
    CHECK(!socket.setReceiveTimeout(100));
    CHECK(!socket.bindToAddress("127.0.0.1"));
    CHECK(!socket.enableReceiveAll());
    CHECK(socket.receive(buffer.data(), buffer.size()) <= 0);
}

TEST_CASE(captureSeesALoopbackDatagram)
{
    CaptureSocket socket;
    if (!socket.valid())
        SKIP("no capture socket here: it needs administrator rights, and Wine has none");
    CHECK(!socket.setReceiveTimeout(0));
    REQUIRE(socket.setReceiveTimeout(200));
    CHECK(!socket.bindToAddress("203.0.113.7")); // not an address of this machine
    CHECK(!socket.bindToAddress("localhost"));
    REQUIRE(socket.bindToAddress("127.0.0.1"));
    REQUIRE(socket.enableReceiveAll());

    const std::string marker =
        "nimbrel-capture-" + std::to_string(platform::process::currentProcessId());
    REQUIRE(testsupport::sendLoopbackDatagram(kDiscardPort, marker));
    std::vector<std::uint8_t> buffer(10240);
    bool seen = false;
    // Other traffic may come first; every receive ends within its time-out.
    for (int attempt = 0; attempt < 200 && !seen; ++attempt)
        seen = carries(buffer, socket.receive(buffer.data(), buffer.size()), marker);
    CHECK(seen);
    CHECK(socket.receive(nullptr, 10) <= 0);
    CHECK(socket.receive(buffer.data(), 0) <= 0);
}
