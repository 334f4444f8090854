/*
 * Loads the telemetry library, resolves its dc_ entry points into function pointers and
 * initialises it in the constructor, then uninitialises and unloads it in the destructor. Every
 * pointer is checked before use, so a library lacking some exports still sends what it can.
 * Initialisation builds a common data handle holding the identity pairs, passes it to dc_Init with
 * the identity texts and then closes it. Each send checks the disable settings again, fills a
 * fresh data handle with the fields and closes it after the event is sent.
 */
#include "telemetry/ktelemetrysdk.h"

#include <QDir>
#include <QFile>

#include "runtime/ksuitesettings.h"
#include "suite/kproductconfig.h"
#include "telemetry/ktelemetryidentity.h"

namespace {

#ifdef _WIN32
const char kLibraryFileName[] = "vedide.dll";
#else
const char kLibraryFileName[] = "libvedide.so";
#endif
// Used only when the caller passes no key and no overseas configuration entry overrides it.
const char kDefaultAppKey[] = "9d5d91ca1f407ddd";

// The pointer refers into the QString's own buffer, so the string must outlive the call; every
// caller passes a local or member that stays alive across the library call.
const DcChar *utf16(const QString &text)
{
    static_assert(sizeof(DcChar) == sizeof(ushort), "texts cross as UTF-16");
    return reinterpret_cast<const DcChar *>(text.utf16());
}

template <typename Fn>
void resolve(const platform::DynamicLibrary &library, const char *name, Fn &out)
{
    // The resolved pointer may come back null; every caller checks it before calling.
    out = reinterpret_cast<Fn>(library.symbol(name));
}

} // namespace

KTelemetrySdk::KTelemetrySdk(const QString &moduleName, const QString &libraryPath,
                             const QString &appKey)
    : m_moduleName(moduleName)
    , m_libraryPath(libraryPath.isEmpty() ? suiteLibraryPath() : libraryPath)
{
    // On failure m_loaded stays false and no pointer is resolved, so send becomes a no-op through
    // the isLoaded check in ktelemetryevent.
    if (!m_library.load(QFile::encodeName(m_libraryPath).toStdString()))
        return;
    resolveExports();
    // Counts as loaded even when dc_Init is missing; initialisation is then skipped but events can
    // still be sent.
    m_loaded = true;
    if (m_init)
        initialise(appKey);
}

KTelemetrySdk::~KTelemetrySdk()
{
    // dc_Uninit has to run before unload, because the function lives inside the library.
    if (m_uninit)
        m_uninit();
    m_library.unload();
    m_init = nullptr;
    m_uninit = nullptr;
    m_sendAppStartInfoc = nullptr;
    m_sendAppEndInfoc = nullptr;
    m_updateAccountId = nullptr;
    m_createDataHandle = nullptr;
    m_closeDataHandle = nullptr;
    m_addKeyValue = nullptr;
    m_sendCommonEventInfoc = nullptr;
    m_sendCountEventInfoc = nullptr;
    m_checkAbTestTagExist = nullptr;
    m_setInfocCallback = nullptr;
    m_moduleName.clear();
    m_libraryPath.clear();
}

bool KTelemetrySdk::isLoaded() const
{
    return m_loaded;
}

QString KTelemetrySdk::libraryPath() const
{
    return m_libraryPath;
}

void KTelemetrySdk::resolveExports()
{
    resolve(m_library, "dc_Init", m_init);
    resolve(m_library, "dc_Uninit", m_uninit);
    resolve(m_library, "dc_SendAppStartInfoc", m_sendAppStartInfoc);
    resolve(m_library, "dc_SendAppEndInfoc", m_sendAppEndInfoc);
    resolve(m_library, "dc_UpdateAccountID", m_updateAccountId);
    resolve(m_library, "dc_CreateDataHandle", m_createDataHandle);
    resolve(m_library, "dc_CloseDataHandle", m_closeDataHandle);
    resolve(m_library, "dc_AddKeyValue", m_addKeyValue);
    resolve(m_library, "dc_SendCommonEventInfoc", m_sendCommonEventInfoc);
    resolve(m_library, "dc_SendCountEventInfoc", m_sendCountEventInfoc);
    resolve(m_library, "dc_CheckABTestTagExist", m_checkAbTestTagExist);
    resolve(m_library, "dc_SetInfocCallback", m_setInfocCallback);
}

int KTelemetrySdk::createCommonHandle() const
{
    // Returns 0 when the handle exports are missing or the library gives no handle; initialise
    // then passes 0 and skips the close.
    if (!m_createDataHandle || !m_addKeyValue)
        return 0;
    const int handle = m_createDataHandle();
    if (handle == 0)
        return 0;
    // Computing these may wait up to five seconds per hardware identifier on the first call.
    const QString pairs[][2] = {
        {QStringLiteral("_module"), m_moduleName},
        {QStringLiteral("_hdid"), telemetryidentity::hardwareId()},
        {QStringLiteral("_guid"), telemetryidentity::installationGuid()},
        {QStringLiteral("_uuid"), telemetryidentity::machineUuid()},
        {QStringLiteral("_hdid3"), telemetryidentity::hardwareId3()},
    };
    for (const auto &pair : pairs)
        m_addKeyValue(handle, utf16(pair[0]), utf16(pair[1]));
    return handle;
}

void KTelemetrySdk::initialise(const QString &appKey) const
{
    // The handle is built first so that the hardware lookups happen before the other identity
    // values are gathered.
    const int common = createCommonHandle();
    const QString directory = dataDirectory();
    const QString key = applicationKey(appKey);
    const QString version = telemetryidentity::productVersion();
    const QString channel = telemetryidentity::distributionChannel();
    const QString guid = telemetryidentity::installationGuid();
    const QString uuid = telemetryidentity::machineUuid();
    const QString userId = telemetryidentity::fittingText(suitesettings::accountUserId());
    m_init(utf16(directory), utf16(key), utf16(version), utf16(channel), utf16(guid), utf16(uuid),
           utf16(userId), common, debugFlag() ? 1 : 0);
    // dc_Init receives only the handle number, and the handle is closed right after the call.
    if (common != 0 && m_closeDataHandle)
        m_closeDataHandle(common);
}

void KTelemetrySdk::send(const QString &name, const QMap<QString, QString> &fields, int i1, int i2,
                         int i3, int i4) const
{
    // Disabling is checked on every send, so a settings change takes effect without a restart.
    if (!m_sendCommonEventInfoc || isTelemetryDisabled())
        return;
    int handle = 0;
    if (!fields.isEmpty()) {
        // An event with fields is dropped if the handle exports are missing, rather than being
        // sent without its fields.
        if (!m_createDataHandle || !m_closeDataHandle || !m_addKeyValue)
            return;
        handle = m_createDataHandle();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            m_addKeyValue(handle, utf16(it.key()), utf16(it.value()));
    }
    m_sendCommonEventInfoc(utf16(name), handle, i1, i2, i3, i4);
    if (handle != 0)
        m_closeDataHandle(handle);
}

bool KTelemetrySdk::isTelemetryDisabled()
{
    // Only the exact text "1", in any case, disables here; other values fall through to the
    // product configuration.
    const QString value = suitesettings::userThenMachine([](QSettings::Scope scope) {
        return telemetryidentity::fittingText(suitesettings::disableGlobalInfoCollect(scope));
    });
    if (value.compare(QLatin1String("1"), Qt::CaseInsensitive) == 0)
        return true;
    const QString configured =
        KProductConfig::instance().entry(QStringLiteral("Support/DisableGlobalInfoCollect"));
    // For example, "TRUE" disables sending, while "1" in this entry does not.
    return configured.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString KTelemetrySdk::suiteLibraryPath()
{
    const QString install = KProductConfig::instance().installFolder();
    if (install.isEmpty())
        return QString();
    return QDir::toNativeSeparators(install + QStringLiteral("/addons/vedide/") +
                                    libraryFileName());
}

QString KTelemetrySdk::libraryFileName()
{
    return QLatin1String(kLibraryFileName);
}

bool KTelemetrySdk::debugFlag()
{
    static const bool flag = [] {
        bool ok = false;
        // For example, "2" turns debug on, while "0", "abc" or an empty value leave it off; the
        // value is read once per process.
        const int number = suitesettings::telemetryDebugMode().toInt(&ok);
        return ok && number != 0;
    }();
    return flag;
}

QString KTelemetrySdk::applicationKey(const QString &given)
{
    if (!given.isEmpty())
        return given;
    const KProductConfig &config = KProductConfig::instance();
    // The configured key is consulted only for overseas builds, and an empty entry falls back to
    // the default.
    if (config.isOverseaVersion()) {
        const QString key = config.entry(QStringLiteral("Product/DcAppKey"));
        if (!key.isEmpty())
            return key;
    }
    return QLatin1String(kDefaultAppKey);
}

QString KTelemetrySdk::dataDirectory()
{
    return QDir::toNativeSeparators(KProductConfig::instance().appDataFolder() +
                                    QStringLiteral("/orvo/dcsdk"));
}
