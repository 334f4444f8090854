#include <QCoreApplication>

#include "app/knimbrelapplication.h"
#include "app/reportmode.h"
#include "app/undomode.h"
#include "config/klaunchparameters.h"

int main(int argc, char *argv[])
{
    // The window is laid out in fixed pixels and must not be scaled by the screen's density.
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    // Decided before any application object exists: neither mode needs a display.
    if (undomode::isRequested(KLaunchParameters::instance()))
        return undomode::run();
    if (reportmode::isRequested(KLaunchParameters::instance()))
        return reportmode::run(argc, argv);
    KNimbrelApplication application(argc, argv);
    return application.run();
}
