#include "platform/firewallpolicy.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

namespace firewall = platform::firewall;

TEST_CASE(policyOfEveryProfile)
{
    const std::pair<const char *, firewall::Profile> profiles[] = {
        {"domain", firewall::Profile::Domain},
        {"private", firewall::Profile::Private},
        {"public", firewall::Profile::Public},
    };
    for (const auto &[row, profile] : profiles) {
        ROW(row);
        const auto policy = firewall::createProfilePolicy(profile);
#ifdef _WIN32
        REQUIRE(policy);
        if (testsupport::runsUnderWine()) {
            // Wine makes the policy, but answers E_NOTIMPL about the firewall: the quiet answer
            // is "off", and a rule nobody made is not enabled either way.
            CHECK(!policy->isFirewallEnabled());
        }
        CHECK(!policy->isRuleEnabled("nimbrel-backend-test: no such rule"));
#else
        CHECK(!policy); // no firewall with profiles to ask
#endif
    }
}
