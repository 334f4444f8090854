/*
 * Runs one windowless diagnosis pass for scripts. It builds a console application with
 * translations and a KReportRun with the production diagnoses and the derived run policy, then
 * prints the report as indented JSON. A failed write replaces the pass's exit code.
 */
#include "app/reportmode.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QJsonDocument>

#include "app/apptranslation.h"
#include "app/kreportrun.h"
#include "config/kconfigini.h"
#include "config/klaunchparameters.h"
#include "diagnosis/kdiagnosistoolfactory.h"

namespace reportmode {
namespace {

// A script must not take a report that never arrived (a full disk, a closed pipe) for the exit
// code of a pass.
bool writeToStandardOutput(const QByteArray &text)
{
    // The write counts only when fwrite took every byte, the flush succeeded and the error flag is
    // clear. The flush is tested first, so buffered bytes are pushed out even after a short write.
    const auto size = static_cast<std::size_t>(text.size());
    const bool written = std::fwrite(text.constData(), 1, size, stdout) == size;
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "nimbrel-detect: the report could not be written: %s\n",
                 std::strerror(errno));
    return false;
}

} // namespace

bool isRequested(const KLaunchParameters &parameters)
{
    return parameters.hasKey(QStringLiteral("report"));
}

KRunPolicy runPolicy(const KLaunchParameters &parameters, const QString &configIniPath)
{
    KRunPolicy policy = runpolicy::loadRunPolicy(configIniPath);
    // Without "/repair", only_detect is forced on whatever Config.ini says.
    if (!parameters.hasKey(QStringLiteral("repair")))
        runpolicy::setRunPolicyValue(policy, runpolicy::kOnlyDetect, true);
    return policy;
}

int run(int &argc, char **argv)
{
    QCoreApplication application(argc, argv);
    apptranslation::pinLocaleCodec();
    apptranslation::install(&application);
    int exitCode = KReportRun::NoPass;
    {
        KReportRun report(diagnosistools::createProductionTools,
                          runPolicy(KLaunchParameters::instance(), config::configIniPath()));
        exitCode = report.run();
        const QByteArray text = QJsonDocument(report.report()).toJson(QJsonDocument::Indented);
        if (!writeToStandardOutput(text))
            exitCode = KReportRun::WriteFailed;
    }
    apptranslation::uninstall(&application);
    return exitCode;
}

} // namespace reportmode
