#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The system firewall's policy, asked profile by profile: is the firewall of a profile on, and
// is a rule of a given name enabled. Every failing question answers false; nothing throws.
//
// Backends: Windows asks the firewall's COM policy (an INetFwPolicy2 of the class NetFwPolicy2,
// made with CoCreateInstance in-process): FirewallEnabled of the profile, and Rules.Item(name)
// then Enabled for a rule. Each policy enters a single-threaded COM apartment on the calling
// thread for its life (CoInitializeEx, left with CoUninitialize only when entering succeeded),
// so a policy is created, used and destroyed on one thread. POSIX: Linux has no per-program
// firewall with profiles, so the policy cannot be created (createProfilePolicy answers null),
// as on a Windows whose firewall service is missing.
namespace platform::firewall {

// The profiles, valued as the system numbers them (NET_FW_PROFILE_TYPE2).
enum class Profile : std::uint32_t
{
    Domain = 1,
    Private = 2,
    Public = 4,
};

// The policy as one profile sees it.
class ProfilePolicy
{
public:
    virtual ~ProfilePolicy() = default;
    // True only when the profile's firewall is on.
    virtual bool isFirewallEnabled() const = 0;
    // True only when a rule of exactly this name exists and is enabled. Rules are looked up by
    // name alone: their own profiles, direction and action are not asked.
    virtual bool isRuleEnabled(const std::string &name) const = 0;
};

// The policy for `profile`; null when it cannot be created.
std::unique_ptr<ProfilePolicy> createProfilePolicy(Profile profile);

} // namespace platform::firewall
