#include "app/reportmode.h"

#include <cstdio>

#include <QCoreApplication>
#include <QJsonDocument>

#include "app/apptranslation.h"
#include "app/kreportrun.h"
#include "config/kconfigini.h"
#include "config/klaunchparameters.h"
#include "diagnosis/kdiagnosistoolfactory.h"

namespace reportmode {

bool isRequested(const KLaunchParameters &parameters)
{
    return parameters.hasKey(QStringLiteral("report"));
}

KRunPolicy runPolicy(const KLaunchParameters &parameters, const QString &configIniPath)
{
    KRunPolicy policy = runpolicy::loadRunPolicy(configIniPath);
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
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
    }
    apptranslation::uninstall(&application);
    return exitCode;
}

} // namespace reportmode
