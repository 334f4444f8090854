#include <future>

#include <QCoreApplication>
#include <QtGlobal>

#include "app/knimbrelapplication.h"
#include "app/messagelog.h"
#include "app/reportmode.h"
#include "app/undomode.h"
#include "app/usagemode.h"
#include "config/klaunchparameters.h"
#include "suite/ksuitefacts.h"

int main(int argc, char *argv[])
{
    // The window is laid out in fixed pixels and must not be scaled by the screen's density.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    const KLaunchParameters &parameters = KLaunchParameters::instance();
    // Decided before any application object exists: none of these modes needs a display.
    if (usagemode::isHelpRequested(parameters) || usagemode::isVersionRequested(parameters))
        return usagemode::run(parameters);
    messagelog::install();
    if (undomode::isRequested(parameters))
        return undomode::run();
    const bool report = reportmode::isRequested(parameters);
    // Qt would end the process with an abort when its platform plug-in finds no display.
    if (!report && !usagemode::canShowWindow(argc, argv))
        return usagemode::refuseWindow();
    // Every telemetry event carries the account library facts, and finding them walks every
    // process and the suite processes' modules. Found on a thread of their own while the
    // application object starts, they cost the window's thread nothing; waited for when main
    // returns.
    const std::future<void> loginFacts = suitefacts::findLoginFactsAhead();
    if (report)
        return reportmode::run(argc, argv);
    // The window paints with the raster engine alone; on X11, Qt's GL integration would load a
    // GL driver that nothing draws with, tens of MiB and milliseconds. A choice of the user's
    // own stays.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    KNimbrelApplication application(argc, argv);
    return application.run();
}
