#include "app/knimbrelapplication.h"

#include "app/kmainwindowappimpl.h"

KNimbrelApplication::KNimbrelApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

KNimbrelApplication::~KNimbrelApplication()
{
    delete m_impl.data();
}

int KNimbrelApplication::run()
{
    // Any earlier implementation is deleted first; when the QPointer is already null, deleting it
    // does nothing.
    delete m_impl.data();
    m_impl = new KMainWindowAppImpl();
    m_impl->init();
    const int exitCode = m_impl->run(this);
    m_impl->uninit();
    return exitCode;
}
