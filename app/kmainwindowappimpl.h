#pragma once

#include <memory>

#include "app/iapplicationimpl.h"

class MainWindow2;

// The window application: one main window per user session, a second start only brings the
// first window to the front.
class KMainWindowAppImpl : public IApplicationImpl
{
    Q_OBJECT
public:
    // Removes the forced-login state once when the suite's account library is switched off,
    // so that the suite does not insist on a login the library cannot perform.
    explicit KMainWindowAppImpl(QObject *parent = nullptr);
    ~KMainWindowAppImpl() override;

    // Pins the locale codec and installs the program's translation.
    void init() override;
    // Brings another copy's window to the front and answers 0, or shows the main window and
    // answers the event loop's result.
    int run(QApplication *application) override;
    // Deletes the main window and removes the translation.
    void uninit() override;

private:
    std::unique_ptr<MainWindow2> m_mainWindow;
};
