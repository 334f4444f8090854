#pragma once

#include <memory>

#include "app/iapplicationimpl.h"

class KTriggerDotMonitor;
class MainWindow2;

// The window application: one main window per user session, a second start only brings the
// first window to the front. It watches every restart of the cloud service that a repair makes.
class KMainWindowAppImpl : public IApplicationImpl
{
    Q_OBJECT
public:
    // Removes the forced-login state once when the suite's account library is switched off,
    // so that the suite does not insist on a login the library cannot perform. Listens for the
    // cloud service's restarts.
    explicit KMainWindowAppImpl(QObject *parent = nullptr);
    ~KMainWindowAppImpl() override;

    // Pins the locale codec and installs the program's translation.
    void init() override;
    // Brings another copy's window to the front and answers 0, or shows the main window and
    // answers the event loop's result.
    int run(QApplication *application) override;
    // Ends a watch of the cloud service (its report goes out), deletes the main window and
    // removes the translation.
    void uninit() override;

public slots:
    // The cloud service is about to be restarted: the trigger-dot monitor, made on the first
    // restart and kept, starts a watch.
    void onCloudSvrPrepareStart();

private:
    std::unique_ptr<MainWindow2> m_mainWindow;
    // Declared after the window, so that it goes first.
    std::unique_ptr<KTriggerDotMonitor> m_triggerDotMonitor;
};
