/*
 * Runs the plug-in check and its repair over one add-on pool folder, which Options sets and which
 * is the suite's by default. detect reads two marker files through pluginfolders and returns the
 * first problem it finds. repair removes the plug-in folders, but only after one of those two
 * problems.
 */
#include "diagnosis/system/kplugindiagnosis.h"

#include <QDir>

#include "diagnosis/system/kpluginfolders.h"
#include "engine/kdiagnosisevidence.h"

// The pool is only a path here. It is not created, and a missing pool makes detect report nothing.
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
    // Recorded before either check, so the evidence names the folder even when no problem is
    // found.
    evidence::fact(QStringLiteral("folder"), QDir::toNativeSeparators(m_options.pool));
    // run.ini is checked first, so when both files are damaged only the run.ini problem is
    // reported.
    if (pluginfolders::isRunIniEncrypted(m_options.pool)) {
        evidence::fact(QStringLiteral("decided_by"),
                       QStringLiteral("a lumo_* folder's run.ini does not name lumodesk.dll"));
        return PluginProblem_LumoRunIniEncrypted;
    }
    if (pluginfolders::isAccountIndexHtmlEncrypted(m_options.pool)) {
        evidence::fact(QStringLiteral("decided_by"),
                       QStringLiteral("a klumoaccountsdk_* folder's index.html is no HTML page"));
        return PluginProblem_AccountIndexHtmlEncrypted;
    }
    return NoProblem;
}

KRepairType KPluginDiagnosis::repair()
{
    if (!isLastProblem(PluginProblem_LumoRunIniEncrypted) &&
        !isLastProblem(PluginProblem_AccountIndexHtmlEncrypted))
        return NoMethod;
    // cleanPluginFolders fails only for an empty or missing pool. Failed removals inside the pool
    // still count as success, so only a missing pool leads to the customer-service advice.
    return pluginfolders::cleanPluginFolders(m_options.pool)
               ? PluginMethod_ResetPluginDir
               : CertificateProblem_ContactCustomerService;
}
