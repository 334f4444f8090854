/*
 * Runs the windowed application. init installs the translation; run either defers to an earlier
 * copy or shows the main window and enters the event loop; uninit tears down in reverse. Each
 * start sends a telemetry run event. A queued signal from the cloud-service process object creates
 * the trigger-dot monitor on first use and starts a watch on every restart.
 */
#include "app/kmainwindowappimpl.h"

#include <QApplication>
#include <QHash>

#include "app/apptranslation.h"
#include "diagnosis/network/kgenuineiplistmgr.h"
#include "diagnosis/system/kcloudsvrprocess.h"
#include "host/kelevation.h"
#include "host/kwindowutils.h"
#include "services/triggerdot/ktriggerdotmonitor.h"
#include "suite/ksuitefacts.h"
#include "telemetry/ktelemetrycatalogue.h"
#include "telemetry/ktelemetryevent.h"
#include "ui/mainwindow2.h"

namespace {

// Builds the result and exception fields, adds the launch fields, and sends the run event through
// the login-trio sender.
void sendRunEvent(const QString &result, const QString &exception)
{
    using telemetry::Field;
    using telemetry::fieldKey;
    QHash<QString, QString> fields;
    fields.insert(fieldKey(Field::Result), result);
    fields.insert(fieldKey(Field::Except), exception);
    telemetry::addLaunchFields(fields);
    sendTelemetryEventWithLoginTrio(telemetry::eventName(telemetry::Event::Run), fields);
}

} // namespace

KMainWindowAppImpl::KMainWindowAppImpl(QObject *parent)
    : IApplicationImpl(parent)
{
    if (!suitefacts::isAccountLibraryEnabled())
        suitefacts::removeForceLoginState();
    // The restart runs on the diagnosis worker thread: the call comes queued, on this thread.
    connect(&KCloudSvrProcess::instance(), &KCloudSvrProcess::prepareStart, this,
            &KMainWindowAppImpl::onCloudSvrPrepareStart);
}

KMainWindowAppImpl::~KMainWindowAppImpl() = default;

void KMainWindowAppImpl::init()
{
    apptranslation::pinLocaleCodec();
    apptranslation::install(QCoreApplication::instance());
}

int KMainWindowAppImpl::run(QApplication *application)
{
    Q_UNUSED(application)
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // Must run before this process shows a window of its own, which it would find as well.
    const windowutils::WindowHandle other = findOtherInstanceWindow();
    // A second copy sends a failed run event with the reason "duplication" and answers 0 without
    // entering the event loop.
    if (other != 0) {
        windowutils::setForegroundWindow(other);
        sendRunEvent(QStringLiteral("failed"), QStringLiteral("duplication"));
        return 0;
    }
    sendRunEvent(QStringLiteral("success"), QStringLiteral("none"));
    // The window is made and the genuine-address refresh is started only once per object, even if
    // run is called again.
    if (!m_mainWindow) {
        m_mainWindow = std::make_unique<MainWindow2>();
        // The DNS diagnosis compares with genuine addresses fetched while the user reads on.
        KGenuineIpListMgr::instance().refreshGenuineIpList();
    }
    m_mainWindow->showMainWindow();
    return QApplication::exec();
}

void KMainWindowAppImpl::onCloudSvrPrepareStart()
{
    if (!m_triggerDotMonitor)
        m_triggerDotMonitor = std::make_unique<KTriggerDotMonitor>();
    m_triggerDotMonitor->startWatch();
}

void KMainWindowAppImpl::uninit()
{
    // The monitor goes first, so its watch ends before the window is deleted; the translation is
    // removed last.
    m_triggerDotMonitor.reset();
    m_mainWindow.reset();
    apptranslation::uninstall(QCoreApplication::instance());
}
