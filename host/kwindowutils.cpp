#include "host/kwindowutils.h"

#include <QHash>

#include "host/kprocessutils.h"
#include "platform/topwindows.h"

namespace windowutils {

WindowHandle findTopWindowByProcessName(const QString &exeName)
{
    // A process that is gone has no name either: an empty name would match its windows.
    if (exeName.isEmpty())
        return 0;
    // One process usually owns several windows; look its name up once.
    QHash<quint32, QString> names;
    for (const platform::window::TopLevelWindow &window : platform::window::topLevelWindows()) {
        // Helper windows without a known process, hidden windows and windows owned by another
        // window are not an application's main window.
        if (window.pid == 0 || !window.visible || window.owner != 0)
            continue;
        auto name = names.find(window.pid);
        if (name == names.end())
            name = names.insert(window.pid, processutils::processNameById(window.pid));
        if (*name == exeName)
            return window.handle;
    }
    return 0;
}

bool setForegroundWindow(WindowHandle window)
{
    return platform::window::bringToFront(window);
}

} // namespace windowutils
