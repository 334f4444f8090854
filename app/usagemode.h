#pragma once

#include <QString>

class KLaunchParameters;

// The switches that answer without running anything: "--help" (also "-h", "/?") prints the
// program's switches, "--version" its version. Neither needs a display or an application
// object. Also what the window mode says when it has no display to show on.
namespace usagemode {

enum ExitCode
{
    Printed = 0,
    NoDisplay = 4, // the window was asked for where no display can show it
};

bool isHelpRequested(const KLaunchParameters &parameters);
bool isVersionRequested(const KLaunchParameters &parameters);

QString helpText();
QString versionText();
QString noDisplayText();

// Prints the help or the version (help wins when both are asked for) to standard output.
int run(const KLaunchParameters &parameters);

// Whether the window can be shown: Qt's platform plug-in is chosen with "-platform" or
// QT_QPA_PLATFORM; only the X11 one ("xcb", the default on Linux) needs a display that answers.
bool canShowWindow(int argc, char **argv);
// Says on standard error that there is no display and answers NoDisplay.
int refuseWindow();

} // namespace usagemode
