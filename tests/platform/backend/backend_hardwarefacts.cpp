#include <algorithm>
#include <string>
#include <vector>

#include "platform/hardwarefacts.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

namespace hardware = platform::hardware;

// The machine's own facts, as each system answers for it. What the facts become (which adapters
// count, the identifiers) is tested above this layer with fixed facts.
namespace {

bool isTrimmed(const std::string &text)
{
    return text.empty() || (text.front() != ' ' && text.back() != ' ');
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> adapterKeys()
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> keys;
    for (const hardware::NetworkAdapter &adapter : hardware::networkAdapters())
        keys.emplace_back(adapter.name, adapter.address);
    return keys;
}

} // namespace

TEST_CASE(adaptersAndTransportsAreTheMachinesOwnEveryTime)
{
    const auto adapters = hardware::networkAdapters();
    for (const hardware::NetworkAdapter &adapter : adapters) {
        ROW(adapter.name);
        CHECK(!adapter.name.empty());
        if (adapter.ethernet)
            CHECK(adapter.address.size() == 6);
        // Wine keeps no network class keys, so none of its adapters counts as hardware.
        if (testsupport::runsUnderWine())
            CHECK(!adapter.physical && adapter.bus.empty());
    }
    CHECK(adapterKeys() == adapterKeys());

    const auto transports = hardware::transportAddresses();
    for (std::size_t i = 0; i < transports.size(); ++i)
        CHECK(std::count(transports.begin(), transports.end(), transports[i]) == 1);
    CHECK(hardware::transportAddresses() == transports);

    const auto node = hardware::sequentialUuidNode();
    CHECK(hardware::sequentialUuidNode() == node);
#ifdef _WIN32
    CHECK(node.has_value()); // the system makes one up when it finds no adapter
#endif
}

TEST_CASE(disksDescribeThemselvesWithoutPadding)
{
    const auto disks = hardware::diskDescriptions();
#ifdef _WIN32
    CHECK(!disks.empty()); // the management layer knows the system disk (Wine's too)
#endif
    for (const hardware::DiskDescription &disk : disks) {
        ROW(disk.model);
        CHECK(isTrimmed(disk.model));
        CHECK(isTrimmed(disk.firmwareRevision));
        CHECK(isTrimmed(disk.serialNumber));
    }
}

TEST_CASE(identifyDataOfAtaDrivesOnly)
{
    CHECK(!hardware::ataIdentify(-1));
    for (int drive = 0; drive < 4; ++drive) {
        ROW(std::to_string(drive));
        const auto data = hardware::ataIdentify(drive);
        // Wine has no disk driver to pass ATA commands to; virtual disks answer none either.
        if (testsupport::runsUnderWine())
            CHECK(!data);
        if (data)
            CHECK(((*data)[1] & 0x80) == 0); // word 0, bit 15: not a packet device
    }
}
