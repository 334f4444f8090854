#include "suite/ksuitefacts.h"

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
const char kUnknownVersion[] = "unKnown";

QString folderPath(platform::system::SpecialFolder folder)
{
    return QFile::decodeName(QByteArray::fromStdString(platform::system::specialFolder(folder)));
}

QString moduleOfSuite(const char *moduleFileName)
{
    const QString module = QLatin1String(moduleFileName);
    return processutils::findModulePath(suiteProcessWithModule(module), module);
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
    static const QString type =
        isForcedLogin() ? QStringLiteral("forcedlogin") : QStringLiteral("unforcedlogin");
    return type;
}

QString loginSdkType()
{
    static const QString type = detectLoginSdkType();
    return type;
}

QString loginSdkVersion()
{
    static const QString version = detectLoginSdkVersion();
    return version;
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
        const QString text =
            tessrt::product::getString(QStringLiteral("PluginPlatformProductName"), 37);
        return text.isEmpty() ? QStringLiteral("orvo") : text;
    }();
    return name;
}

QString addonPoolFolder()
{
    static const QString folder = QStringList{tessrt::dirs::quenlowHome(), productName(),
                                              QStringLiteral("addons/pool/win-i386")}
                                      .join(QLatin1Char('/'));
    return folder;
}

void removeForceLoginState()
{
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
    return moduleOfSuite(kAccountLibrary).isEmpty() ? QStringLiteral("other")
                                                    : QStringLiteral("newsdk");
}

QString detectLoginSdkVersion()
{
    QString path = moduleOfSuite(kAccountLibrary);
    if (path.isEmpty())
        path = moduleOfSuite(kOldAccountLibrary);
    const QString version = fileVersionText(path);
    return version.isEmpty() ? QLatin1String(kUnknownVersion) : version;
}

} // namespace suitefacts
