/*
 * Answers whether the Windows firewall, and a named rule, are enabled for one profile, through the
 * COM firewall policy object. createProfilePolicy builds a ComProfilePolicy, which enters a
 * single-threaded apartment and creates the policy in its constructor. It returns null when the
 * policy could not be made, and the query methods rely on that, since they use the pointer without
 * testing it.
 */
#include "platform/firewallpolicy.h"

#include <windows.h>

#include <netfw.h>
#include <oleauto.h>

#include "platform/win32/widetext.h"

namespace platform::firewall {
namespace {

// Releases a COM interface on every path.
template <typename Interface>
class Held
{
public:
    Held() = default;
    ~Held()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

    Interface *operator->() const { return m_pointer; }
    Interface **out() { return &m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface *m_pointer = nullptr;
};

class ComProfilePolicy : public ProfilePolicy
{
public:
    explicit ComProfilePolicy(Profile profile)
        : m_apartment(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))
        , m_profile(static_cast<NET_FW_PROFILE_TYPE2>(profile))
    {
        // A failure here leaves m_policy null, which isCreated reports; the HRESULT itself is not
        // kept.
        CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER,
                         __uuidof(INetFwPolicy2), reinterpret_cast<void **>(&m_policy));
    }

    ~ComProfilePolicy() override
    {
        // The policy goes before the apartment it was made in.
        if (m_policy)
            m_policy->Release();
        // Only a successful CoInitializeEx is balanced here, including S_FALSE for an apartment
        // the thread already had; a failure such as RPC_E_CHANGED_MODE is not.
        if (SUCCEEDED(m_apartment))
            CoUninitialize();
    }

    ComProfilePolicy(const ComProfilePolicy &) = delete;
    ComProfilePolicy &operator=(const ComProfilePolicy &) = delete;

    bool isCreated() const { return m_policy != nullptr; }

    bool isFirewallEnabled() const override
    {
        VARIANT_BOOL enabled = VARIANT_FALSE;
        return SUCCEEDED(m_policy->get_FirewallEnabled(m_profile, &enabled)) &&
               enabled == VARIANT_TRUE;
    }

    bool isRuleEnabled(const std::string &name) const override
    {
        Held<INetFwRules> rules;
        if (FAILED(m_policy->get_Rules(rules.out())) || !rules)
            return false;
        const BSTR ruleName = SysAllocString(win32::toWide(name).c_str());
        Held<INetFwRule> rule;
        // A failed allocation becomes E_OUTOFMEMORY, so the lookup is skipped and the rule reads
        // as disabled. The name is freed right after Item, before the rule is read.
        const HRESULT found = ruleName ? rules->Item(ruleName, rule.out()) : E_OUTOFMEMORY;
        SysFreeString(ruleName);
        VARIANT_BOOL enabled = VARIANT_FALSE;
        return SUCCEEDED(found) && rule && SUCCEEDED(rule->get_Enabled(&enabled)) &&
               enabled == VARIANT_TRUE;
    }

private:
    HRESULT m_apartment;
    NET_FW_PROFILE_TYPE2 m_profile;
    INetFwPolicy2 *m_policy = nullptr;
};

} // namespace

std::unique_ptr<ProfilePolicy> createProfilePolicy(Profile profile)
{
    auto policy = std::make_unique<ComProfilePolicy>(profile);
    if (!policy->isCreated())
        return nullptr;
    return policy;
}

} // namespace platform::firewall
