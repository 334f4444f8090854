#include "diagnosis/system/kplugindiagnosis.h"

#include "diagnosis/system/kpluginfolders.h"

KPluginDiagnosis::Options::Options()
    : pool(pluginfolders::productionPool())
{}

KPluginDiagnosis::KPluginDiagnosis(QObject *parent)
    : KPluginDiagnosis(Options(), parent)
{}

KPluginDiagnosis::KPluginDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
{}

KPluginDiagnosis::~KPluginDiagnosis() = default;

KDiagnosisType KPluginDiagnosis::type() const
{
    return PluginDiagnosis;
}

KProblemType KPluginDiagnosis::detect()
{
    if (pluginfolders::isRunIniEncrypted(m_options.pool))
        return PluginProblem_LumoRunIniEncrypted;
    if (pluginfolders::isAccountIndexHtmlEncrypted(m_options.pool))
        return PluginProblem_AccountIndexHtmlEncrypted;
    return NoProblem;
}

KRepairType KPluginDiagnosis::repair()
{
    if (!isLastProblem(PluginProblem_LumoRunIniEncrypted) &&
        !isLastProblem(PluginProblem_AccountIndexHtmlEncrypted))
        return NoMethod;
    return pluginfolders::cleanPluginFolders(m_options.pool)
               ? PluginMethod_ResetPluginDir
               : CertificateProblem_ContactCustomerService;
}
