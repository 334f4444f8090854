/*
 * Builds the list of diagnosis tools a run walks through, each a new shared instance made with its
 * default options. The order of the pushes is the detect order. Only the protocol policy check
 * depends on the process and its settings, so the list holds twelve tools, or thirteen when that
 * check joins.
 */
#include "diagnosis/kdiagnosistoolfactory.h"

#include "config/krunpolicy.h"
#include "diagnosis/network/kdnsdiagnosis.h"
#include "diagnosis/network/kfirewalldiagnosis.h"
#include "diagnosis/network/klocalnetworknetworkdiagnosis.h"
#include "diagnosis/network/korvonetworknetworkdiagnosis.h"
#include "diagnosis/network/kprotocolpolicydiagnosis.h"
#include "diagnosis/network/kproxydiagnosis.h"
#include "diagnosis/network/kssldiagnosis.h"
#include "diagnosis/network/ksystemtimediagnosis.h"
#include "diagnosis/system/kcertificatediagnosis.h"
#include "diagnosis/system/kcloudservicediagnosis.h"
#include "diagnosis/system/korvoenvironmentdiagnosis.h"
#include "diagnosis/system/kplugindiagnosis.h"
#include "diagnosis/system/ksecuritysoftwarediagnosis.h"
#include "host/kelevation.h"

namespace diagnosistools {

std::vector<std::shared_ptr<KDiagnosisToolBase>> createProductionTools()
{
    std::vector<std::shared_ptr<KDiagnosisToolBase>> tools;
    tools.push_back(std::make_shared<KLocalNetworkNetworkDiagnosis>());
    tools.push_back(std::make_shared<KOrvoNetworkNetworkDiagnosis>());
    tools.push_back(std::make_shared<KDnsDiagnosis>());
    tools.push_back(std::make_shared<KSslDiagnosis>());
    // Both conditions are asked on every call, so the list reflects elevation and settings as they
    // are at build time. The settings are read only for an elevated process, because the && stops
    // at a false first operand.
    if (isElevated() && runpolicy::isProtocolPolicyEnabled())
        tools.push_back(std::make_shared<KProtocolPolicyDiagnosis>());
    tools.push_back(std::make_shared<KSecuritySoftwareDiagnosis>());
    tools.push_back(std::make_shared<KSystemTimeDiagnosis>());
    tools.push_back(std::make_shared<KFirewallDiagnosis>());
    tools.push_back(std::make_shared<KOrvoEnvironmentDiagnosis>());
    tools.push_back(std::make_shared<KCloudServiceDiagnosis>());
    tools.push_back(std::make_shared<KCertificateDiagnosis>());
    tools.push_back(std::make_shared<KPluginDiagnosis>());
    tools.push_back(std::make_shared<KProxyDiagnosis>());
    // The caller gets the only references to the tools; nothing here keeps a copy.
    return tools;
}

} // namespace diagnosistools
