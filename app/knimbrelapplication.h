#pragma once

#include <QApplication>
#include <QPointer>

class IApplicationImpl;

// The program's application object: builds the window application and runs it.
class KNimbrelApplication : public QApplication
{
    Q_OBJECT
public:
    KNimbrelApplication(int &argc, char **argv);
    // Deletes an implementation object that is still alive.
    ~KNimbrelApplication() override;

    // Replaces a living implementation object by a new one and calls its init, run and uninit;
    // answers what run answered.
    int run();

private:
    // Guarded: becomes null when the implementation object is deleted elsewhere.
    QPointer<IApplicationImpl> m_impl;
};
