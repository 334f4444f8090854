/*
 * Answers facts about the installed suite from its settings, the user's special folders and the
 * modules loaded in its running processes. Most answers live in function-local statics, so each is
 * worked out on its first call, and later calls from any thread either wait for it or reuse it.
 * The two login SDK facts share one scan of the suite's processes through accountLibraryPaths.
 * findLoginFactsAhead warms both facts on a worker thread and clears g_loginFactsPending when it
 * is done, and telemetry polls that flag to decide whether to hold events. The detect functions at
 * the end repeat the scan without caching.
 */
#include "suite/ksuitefacts.h"

#include <atomic>

#include <QFile>

#include "host/kprocessutils.h"
#include "platform/systeminfo.h"
#include "runtime/kdirs.h"
#include "runtime/kproduct.h"
#include "runtime/ksuitesettings.h"
#include "suite/kfileversion.h"

namespace suitefacts {

namespace {

const char kAccountLibrary[] = "zorizavuvuz.dll";
const char kOldAccountLibrary[] = "klumoaccountsdk.dll";
// Returned by sdkVersionOf when neither library path yields a version text, including when no
// suite process is running.
const char kUnknownVersion[] = "unKnown";

// Set before the worker starts and cleared only after both login facts are stored, so a reader
// that sees false can ask for them without blocking.
std::atomic<bool> g_loginFactsPending{false};

QString folderPath(platform::system::SpecialFolder folder)
{
    return QFile::decodeName(QByteArray::fromStdString(platform::system::specialFolder(folder)));
}

// A case-sensitive substring match, so a module path in another letter case does not count; empty
// when no path matches.
QString firstContaining(const QStringList &paths, const QString &text)
{
    for (const QString &path : paths) {
        if (path.contains(text, Qt::CaseSensitive))
            return path;
    }
    return QString();
}

// Where the suite's processes loaded the account library, and its predecessor: in each, the
// first module path of the first suite process that has one. One process snapshot and one
// module list per suite process answer both, so that machines with many processes or modules
// pay for one look.
struct AccountLibraryPaths
{
    QString current;
    QString previous;
};

// Walks processes in suiteProcessNames order. For example, if a process of the first name has only
// the old library and a later one has the new library, the result carries both paths. If the
// process snapshot fails, both paths are empty.
AccountLibraryPaths detectAccountLibraryPaths()
{
    const QString current = QLatin1String(kAccountLibrary);
    const QString previous = QLatin1String(kOldAccountLibrary);
    AccountLibraryPaths found;
    processutils::ProcessMap processes;
    if (!processutils::processIdsByName(processes))
        return found;
    for (const QString &name : suiteProcessNames()) {
        for (const quint32 pid : processes.value(name)) {
            const QStringList modules = processutils::modulePaths(pid);
            // This is overwritten for each process, but the loop returns as soon as it is
            // non-empty, so the value that survives is either the first match or empty.
            found.current = firstContaining(modules, current);
            // The predecessor only counts where no process has the library itself.
            if (!found.current.isEmpty())
                return found;
            // Keeps the earliest predecessor match; later processes cannot replace it.
            if (found.previous.isEmpty())
                found.previous = firstContaining(modules, previous);
        }
    }
    return found;
}

// Both account library facts come from the same look at the processes.
const AccountLibraryPaths &accountLibraryPaths()
{
    // The static is initialised once and thread-safely, so loginSdkType and loginSdkVersion, even
    // when called together from the worker and the window thread, trigger one scan.
    static const AccountLibraryPaths paths = detectAccountLibraryPaths();
    return paths;
}

QString sdkTypeOf(const AccountLibraryPaths &paths)
{
    return paths.current.isEmpty() ? QStringLiteral("other") : QStringLiteral("newsdk");
}

QString sdkVersionOf(const AccountLibraryPaths &paths)
{
    const QString version =
        fileVersionText(paths.current.isEmpty() ? paths.previous : paths.current);
    return version.isEmpty() ? QLatin1String(kUnknownVersion) : version;
}

} // namespace

QString installRoot()
{
    return suitesettings::installRoot();
}

QString suiteVersion()
{
    return suitesettings::version();
}

bool isAccountLibraryEnabled()
{
    static const bool enabled = suitesettings::isLoadSdkEnabled();
    return enabled;
}

bool isForcedLogin()
{
    static const bool forced = suitesettings::forceLoginState();
    return forced;
}

QString loginType()
{
    // Built from the cached isForcedLogin value, so removeForceLoginState called later does not
    // change this text.
    static const QString type =
        isForcedLogin() ? QStringLiteral("forcedlogin") : QStringLiteral("unforcedlogin");
    return type;
}

QString loginSdkType()
{
    static const QString type = sdkTypeOf(accountLibraryPaths());
    return type;
}

QString loginSdkVersion()
{
    static const QString version = sdkVersionOf(accountLibraryPaths());
    return version;
}

std::future<void> findLoginFactsAhead(const std::function<void()> &first)
{
    // Set before std::async returns, so a caller checking right after this call already sees true.
    g_loginFactsPending = true;
    return std::async(std::launch::async, [first] {
        if (first)
            first();
        // These two calls fill the statics; a concurrent caller on another thread blocks inside
        // static initialisation until they finish.
        loginSdkType();
        loginSdkVersion();
        g_loginFactsPending = false;
    });
}

bool loginFactsPending()
{
    return g_loginFactsPending;
}

QString accountLibraryDataFolder()
{
    static const QString folder = folderPath(platform::system::SpecialFolder::RoamingAppData) +
                                  QStringLiteral("/quenlow/zorizavuvuz");
    return folder;
}

QString cloudFilesFolder()
{
    static const QString folder = folderPath(platform::system::SpecialFolder::LocalAppData) +
                                  QStringLiteral("/quenlow") + QStringLiteral("/ORVO Cloud Files");
    return folder;
}

QString productName()
{
    static const QString name = [] {
        // The empty-text fallback below also covers the case where the runtime has no such string.
        const QString text =
            tessrt::product::getString(QStringLiteral("PluginPlatformProductName"), 37);
        return text.isEmpty() ? QStringLiteral("orvo") : text;
    }();
    return name;
}

QString addonPoolFolder()
{
    // Joined with '/' whatever the platform, and each part is taken as given, so an empty home
    // folder yields a path that begins with '/'.
    static const QString folder = QStringList{tessrt::dirs::quenlowHome(), productName(),
                                              QStringLiteral("addons/pool/win-i386")}
                                      .join(QLatin1Char('/'));
    return folder;
}

void removeForceLoginState()
{
    // The lambda runs only for the first caller; later calls see the stored flag and do nothing.
    static const bool removed = [] {
        suitesettings::removeForceLoginState();
        return true;
    }();
    Q_UNUSED(removed)
}

const QStringList &suiteProcessNames()
{
    static const QStringList names{QStringLiteral("orvo.exe"), QStringLiteral("orvocloudsvr.exe"),
                                   QStringLiteral("orvooffice.exe")};
    return names;
}

// Returns 0 both when the process snapshot fails and when no process has the module, so callers
// cannot tell these cases apart.
quint32 suiteProcessWithModule(const QString &moduleFileName)
{
    processutils::ProcessMap processes;
    if (!processutils::processIdsByName(processes))
        return 0;
    for (const QString &name : suiteProcessNames()) {
        for (const quint32 pid : processes.value(name)) {
            if (processutils::hasModule(pid, moduleFileName))
                return pid;
        }
    }
    return 0;
}

QString detectLoginSdkType()
{
    // Each call takes a fresh process snapshot and does not touch the cached answers.
    return sdkTypeOf(detectAccountLibraryPaths());
}

QString detectLoginSdkVersion()
{
    return sdkVersionOf(detectAccountLibraryPaths());
}

} // namespace suitefacts
