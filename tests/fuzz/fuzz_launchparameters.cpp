// The command line and Config.ini: whoever starts the program chooses the one, and the other
// lies beside it. The input is the arguments, each ended by a NUL byte, then a second NUL and
// the bytes of Config.ini.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "config/klaunchparameters.h"
#include "config/krunpolicy.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

QStringList argumentsOf(const QByteArray &commandLine)
{
    QStringList arguments;
    for (const QByteArray &argument : commandLine.split('\0'))
        arguments << QString::fromUtf8(argument);
    return arguments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const int end = bytes.indexOf(QByteArray("\0\0", 2));
    const QByteArray commandLine = end < 0 ? bytes : bytes.left(end);
    const QByteArray configIni = end < 0 ? QByteArray() : bytes.mid(end + 2);

    FuzzScratch &scratch = FuzzScratch::instance();
    const QString relative = QStringLiteral("Config.ini");
    if (!scratch.write(relative, configIni))
        return 0;
    const QString configIniPath = scratch.path(relative);

    const KLaunchParameters parameters(argumentsOf(commandLine), configIniPath);
    parameters.launchKind();
    parameters.isAutoStart();
    parameters.source();
    parameters.feedbackParam();
    for (auto it = parameters.switches().cbegin(); it != parameters.switches().cend(); ++it)
        fuzzCheck(parameters.hasKey(it.key()), "every switch is found by its key");

    const KRunPolicy policy = runpolicy::loadRunPolicy(configIniPath);
    fuzzCheck(policy.size() == 4, "the run policy holds its four keys");
    const int pause = runpolicy::speedValue(policy);
    fuzzCheck(pause >= 0 && pause <= 10000, "the pause lasts 0 to 10 seconds");
    runpolicy::onlyDetect(policy);
    runpolicy::certificateRepairAllowed(policy);
    runpolicy::isDiagnosisSwitchOn(QStringLiteral("enable_software_diagnosis"), false, false,
                                   configIniPath);
    return 0;
}
