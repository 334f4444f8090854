/*
 * Answers the switches that print and exit, and decides whether the window can open at all. The
 * help and version checks and run need neither an application object nor a display. canShowWindow
 * reads the Qt platform choice straight from argv and the environment, and probes the X server
 * only for the xcb plug-in. refuseWindow prints the no-display notice and answers its exit code.
 */
#include "app/usagemode.h"

#include <cstdio>
#include <cstring>

#include <QByteArray>

#include "config/klaunchparameters.h"
#include "platform/topwindows.h"
#include "telemetry/ktelemetrycatalogue.h"

namespace usagemode {
namespace {

void print(const QString &text, std::FILE *stream)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Flushed at once so the text is out even when the caller ends the process right after.
    std::fflush(stream);
}

// The plug-in the application object would load: the last "-platform NAME" of the command
// line, else QT_QPA_PLATFORM, else the build's default (empty here).
QByteArray chosenPlatform(int argc, char **argv)
{
    // The environment sets the start and each "-platform NAME" pair then overrides it, so the last
    // one wins: "-platform offscreen -platform xcb" gives "xcb". The loop stops before the last
    // argument, so a trailing "-platform" without a name is ignored.
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    return platform;
}

} // namespace

bool isHelpRequested(const KLaunchParameters &parameters)
{
    // The keys with a leading dash stand for the double-dash forms "--help" and "--version", whose
    // first dash the launch-parameter grammar takes as the switch sign.
    return parameters.hasKey(QStringLiteral("-help")) || parameters.hasKey(QStringLiteral("h")) ||
           parameters.hasKey(QStringLiteral("?")) || parameters.hasKey(QStringLiteral("help"));
}

bool isVersionRequested(const KLaunchParameters &parameters)
{
    return parameters.hasKey(QStringLiteral("-version")) ||
           parameters.hasKey(QStringLiteral("version"));
}

QString helpText()
{
    return QStringLiteral(
        "Usage: nimbrel-detect [SWITCH]...\n"
        "Finds out why signing in to the ORVO cloud account fails, repairs what it can and\n"
        "shows how to fix the rest. Without switches it opens its window.\n"
        "\n"
        "  /report          run one diagnosis pass without a window, print it as JSON on\n"
        "                   standard output; detects only, unless /repair is given too\n"
        "                   (exit code 0 no problem, 1 problem found, 2 no pass,\n"
        "                   3 the JSON could not be written)\n"
        "  /repair          with /report: repair as Config.ini allows\n"
        "  /undo            take back the newest repair that changed stored settings\n"
        "                   (exit code 0 all restored, 1 values changed since were left,\n"
        "                   2 nothing to undo, 3 the settings could not be written)\n"
        "  /plugin          started by the suite after a failed sign-in; with /manualStart\n"
        "                   the user asked for it\n"
        "  /start_from=TEXT where the start came from, for telemetry\n"
        "  /feedback_param=TEXT  passed on to the feedback page\n"
        "  /title=BASE64    the window's title instead of its own (UTF-8, in Base64)\n"
        "  --help, -h, /?   print this text and exit\n"
        "  --version        print the version and exit\n"
        "\n"
        "Switches start with \"/\" or \"-\", ignore letter case and take a value after \"=\"\n"
        "or \":\". Without a display the window cannot open: the program says so and exits\n"
        "with code 4.\n");
}

QString versionText()
{
    return QStringLiteral("nimbrel-detect %1\n").arg(telemetry::diagnosisVersion());
}

QString noDisplayText()
{
    return QStringLiteral("nimbrel-detect: no display to show the window on (DISPLAY is not "
                          "set or its X server does not answer).\n"
                          "Run \"nimbrel-detect /report\" for a pass without a window, or "
                          "\"nimbrel-detect --help\" for the switches.\n");
}

int run(const KLaunchParameters &parameters)
{
    print(isHelpRequested(parameters) ? helpText() : versionText(), stdout);
    return Printed;
}

int refuseWindow()
{
    print(noDisplayText(), stderr);
    return NoDisplay;
}

bool canShowWindow(int argc, char **argv)
{
    const QByteArray platform = chosenPlatform(argc, argv);
    // Any named plug-in that is not X11, such as "offscreen" or "wayland", counts as showable
    // without a probe. An empty name (the build's default) and any name starting with "xcb" go on
    // to the display check.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    // Asks whether the X server behind the display answers.
    return platform::window::isDisplayReachable();
}

} // namespace usagemode
