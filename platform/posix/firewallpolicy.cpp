/*
 * Offers no profile policy here: every profile gets null.
 */
#include "platform/firewallpolicy.h"

namespace platform::firewall {

std::unique_ptr<ProfilePolicy> createProfilePolicy(Profile)
{
    return nullptr;
}

} // namespace platform::firewall
