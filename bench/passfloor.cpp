// The designed waits of one report pass over the production list: the engine's pauses between
// steps, measured by running the same pass with tools that answer at once, plus the traffic
// window the local network diagnosis waits for. Prints "ms=<milliseconds> tools=<count>" with
// the pass measured as the report measures it, from its start time to its end time.
//
//   nimbrel-bench-passfloor               the floor
//   nimbrel-bench-passfloor --of REPORT   the same measure of a report's pass, and the problems
//                                         it found: "ms=<milliseconds> problems=<type:problem,...>"
#include <cstdio>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "app/kreportrun.h"
#include "app/reportmode.h"
#include "config/kconfigini.h"
#include "config/klaunchparameters.h"
#include "diagnosis/kdiagnosistoolfactory.h"
#include "diagnosis/network/klocalnetworknetworkdiagnosis.h"
#include "engine/kdiagnosistoolbase.h"

namespace {

// Stands in for one production diagnosis: same type, no work.
class KInstantTool final : public KDiagnosisToolBase
{
public:
    explicit KInstantTool(KDiagnosisType type)
        : m_type(type)
    {}
    KDiagnosisType type() const override { return m_type; }
    KProblemType detect() override { return NoProblem; }
    KRepairType repair() override { return NoMethod; }

private:
    KDiagnosisType m_type;
};

qint64 passMs(const QJsonObject &report)
{
    const auto time = [&report](const char *key) {
        return QDateTime::fromString(report.value(QLatin1String(key)).toString(),
                                     Qt::ISODateWithMs);
    };
    return time("start_time").msecsTo(time("end_time"));
}

// The pass of a report that `nimbrel-detect /report` printed.
int measureReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    QStringList problems;
    for (const QJsonValue &value : report.value(QStringLiteral("diagnoses")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString problem = entry.value(QStringLiteral("problem")).toString();
        if (problem != QLatin1String("NoProblem"))
            problems.append(entry.value(QStringLiteral("type")).toString() + QLatin1Char(':') +
                            problem);
    }
    std::printf("ms=%lld problems=%s\n", static_cast<long long>(passMs(report)),
                qPrintable(problems.join(QLatin1Char(','))));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.value(1) == QLatin1String("--of"))
        return measureReport(arguments.value(2));
    std::vector<KDiagnosisType> types;
    for (const auto &tool : diagnosistools::createProductionTools())
        types.push_back(tool->type());
    const auto instantTools = [&types] {
        std::vector<std::shared_ptr<KDiagnosisToolBase>> tools;
        for (const KDiagnosisType type : types)
            tools.push_back(std::make_shared<KInstantTool>(type));
        return tools;
    };
    KReportRun run(instantTools,
                   reportmode::runPolicy(KLaunchParameters::instance(), config::configIniPath()));
    run.run();
    const qint64 ms = passMs(run.report()) + KLocalNetworkNetworkDiagnosis::Options().samplePauseMs;
    std::printf("ms=%lld tools=%zu\n", static_cast<long long>(ms), types.size());
    return 0;
}
