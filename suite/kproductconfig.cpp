/*
 * Resolves installation facts once, at construction: the install folder is searched, both
 * configuration files merge into one folded hash, and the distribution source and application-data
 * folder are stored; getters return these, except fileVersion(), which reads setup.cfg on each
 * call.
 */
#include "suite/kproductconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include "platform/registrystore.h"
#include "platform/systeminfo.h"
#include "runtime/ksuitesettings.h"
#include "suite/kfileversion.h"
#include "suite/kinifile.h"

namespace registry = platform::registry;

namespace {

// The suite's record in the system's list of installed programs.
const char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quenlow Office 6.0";
const char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char *const kConfigurationFiles[] = {"cfgs/oem.ini", "cfgs/product.dat"};

// Only string values count; a missing value or any other type gives empty text.
QString registryText(registry::Root root, const char *key, const char *name)
{
    const auto value = registry::readValue(root, key, name);
    if (!value || !std::holds_alternative<std::string>(*value))
        return QString();
    return QString::fromStdString(std::get<std::string>(*value));
}

// `folder` cleaned when it exists, else empty.
QString existingFolder(const QString &folder)
{
    // Cleaned with QDir::cleanPath; e.g. "C:/a//b/" becomes "C:/a/b".
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? QDir::cleanPath(folder) : QString();
}

QString findInstallFolder(const QString &programPath)
{
    const QFileInfo program(programPath);
    const QString own = program.absolutePath();
    if (QFileInfo::exists(own + QStringLiteral("/vex.dll")))
        return QDir::cleanPath(own);
    // A stale user value does not hide the machine's.
    QString folder = existingFolder(suitesettings::installRoot(QSettings::UserScope));
    if (folder.isEmpty())
        folder = existingFolder(suitesettings::installRoot(QSettings::SystemScope));
    if (!folder.isEmpty())
        return folder;
    const QString location = registryText(registry::Root::HKLM, kUninstallKey, "LocationRoot");
    if (!location.isEmpty())
        folder = existingFolder(location + QStringLiteral("/office6"));
    if (!folder.isEmpty())
        return folder;
    if (program.fileName().compare(QLatin1String("vexlaunch.exe"), Qt::CaseInsensitive) == 0) {
        const QString version = fileVersionText(programPath);
        if (!version.isEmpty())
            folder = existingFolder(own + QLatin1Char('/') + version + QStringLiteral("/office6"));
    }
    return folder;
}

// The number at the start of `text`, as the profile functions read integers; 0 when none.
uint leadingNumber(const QString &text)
{
    // Digits stop at the first non-digit; e.g. "12abc" gives 12 and "-3" gives 0.
    uint number = 0;
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            break;
        number = number * 10 + uint(ch.unicode() - '0');
    }
    return number;
}

bool isTrue(const QString &text)
{
    // QVariant reads empty text, "0" and "false" (any case) as false and any other text as true.
    return QVariant(text).toBool();
}

} // namespace

const KProductConfig &KProductConfig::instance()
{
    // A function-local static, built once on the first call, which C++ makes thread-safe.
    static const KProductConfig config(
        QFile::decodeName(QByteArray::fromStdString(platform::system::executablePath())));
    return config;
}

KProductConfig::KProductConfig(const QString &programPath)
    : m_programPath(programPath)
    , m_installFolder(findInstallFolder(programPath))
{
    if (!m_installFolder.isEmpty())
        readEntries();
    // Set even when no install folder was found.
    m_distSrc = suitesettings::userThenMachine(&suitesettings::distSrc);
    // Must follow readEntries(): findAppDataFolder() reads the Support/GetWinSpecialFoldersFromReg
    // entry.
    m_appDataFolder = findAppDataFolder();
}

void KProductConfig::readEntries()
{
    for (const char *name : kConfigurationFiles) {
        KIniFile file;
        if (!file.load(m_installFolder + QLatin1Char('/') + QLatin1String(name)) ||
            file.contains(QStringLiteral("Support"), QStringLiteral("ciphertextversion")))
            continue;
        const QHash<QString, QString> &entries = file.entries();
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            // Names already present are kept, so oem.ini wins over product.dat for a shared entry.
            if (!m_entries.contains(it.key()))
                m_entries.insert(it.key(), it.value());
        }
    }
}

QString KProductConfig::findAppDataFolder() const
{
    QString base;
    // An empty packaged setting leaves only the fixed suffix; there is no fallback here.
    if (platform::system::isPackagedApplication()) {
        base = suitesettings::userThenMachine(&suitesettings::packagedAppDataPath);
    } else {
        // An empty registry record falls back to the roaming folder below.
        if (isTrue(entry(QStringLiteral("Support/GetWinSpecialFoldersFromReg"))))
            base = registryText(registry::Root::HKCU, kShellFoldersKey, "AppData");
        if (base.isEmpty()) {
            base = QFile::decodeName(QByteArray::fromStdString(
                platform::system::specialFolder(platform::system::SpecialFolder::RoamingAppData)));
        }
    }
    return base + QStringLiteral("/Quenlow");
}

QString KProductConfig::installFolder() const
{
    return m_installFolder;
}

QString KProductConfig::fileVersion() const
{
    KIniFile setup;
    if (m_installFolder.isEmpty() ||
        !setup.load(m_installFolder + QStringLiteral("/cfgs/setup.cfg")))
        return QStringLiteral("0.0.0.0");
    const QString group = QStringLiteral("Version");
    QStringList parts;
    for (const char *key : {"MajorVersion", "FirstVersion", "SecondVersion", "Version"})
        parts << QString::number(leadingNumber(setup.value(group, QLatin1String(key))));
    return parts.join(QLatin1Char('.'));
}

QString KProductConfig::entry(const QString &path) const
{
    // Folded like KIniFile::entryName(), so "Group/Key" may be passed in any case.
    return m_entries.value(path.toCaseFolded());
}

bool KProductConfig::isOverseaVersion() const
{
    return isTrue(entry(QStringLiteral("Support/OverseaVersion")));
}

QString KProductConfig::distSrc() const
{
    return m_distSrc;
}

QString KProductConfig::appDataFolder() const
{
    return m_appDataFolder;
}
