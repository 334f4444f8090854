/*
 * Builds, once per process, lookup tables that map the diagnosis, problem and repair enums to an
 * identifier name, a translated display text and the untranslated source text. Each Table holds
 * three hashes keyed by the enum value, plus default values that answer for any key left out. The
 * constructor sets the defaults first and then fills the tables from static row arrays. Repairs
 * are spread over four tables, one per column (repair text, method text, link text, link URL), so
 * a repair may be present in some of them and fall back to the defaults in others. After
 * construction every lookup only reads the hashes.
 */
#include "engine/kdiagnosistranslate.h"

#include "engine/endpoints.h"

namespace {

// A missing cell leaves the value out of that table, so the table's default answers for it;
// an empty cell is a real, empty entry.
const char *const kNone = nullptr;
const char *const kEmpty = "";

// One diagnosis: its enum value and the identifier name stored for it.
struct DiagnosisRow
{
    KDiagnosisType value;
    const char *name;
};

// One problem: its enum value, its identifier name and a source text marked for translation.
struct ProblemRow
{
    KProblemType value;
    const char *name;
    const char *text;
};

// One repair with four cells; each non-null cell puts the repair, with its name, into the table
// for that column.
struct RepairRow
{
    KRepairType value;
    const char *name;
    const char *repairText;
    const char *methodText;
    const char *linkText;
    // Not translated; stored as both the text and the source of the URL table.
    const char *linkUrl;
};

} // namespace

// The source must not be null: fillRepairs tests each cell before calling, and every problem row
// carries a text. The Latin-1 source is kept beside the translation so the source-text accessors
// can return the string as written.
void KDiagnosisTranslate::Table::insert(int key, const QString &name, const char *source)
{
    // Empty texts skip the translator: an empty source text is not a message to translate.
    insertAs(key, name, *source ? tr(source) : QString(), QLatin1String(source));
}

void KDiagnosisTranslate::Table::insertAs(int key, const QString &name, const QString &text,
                                          const QString &source)
{
    // The first insert of a key wins and later ones are dropped, so a duplicate row cannot replace
    // an earlier one; a key present in either hash counts as taken.
    if (names.contains(key) || texts.contains(key))
        return;
    names.insert(key, name);
    texts.insert(key, text);
    sources.insert(key, source);
}

QString KDiagnosisTranslate::Table::name(int key) const
{
    // Absent keys answer with the table's default, for example "UnknownDiagnosis" in the diagnosis
    // table.
    return names.value(key, defaultName);
}

QString KDiagnosisTranslate::Table::text(int key) const
{
    // An absent key gives defaultText, which the constructor has already translated.
    return texts.value(key, defaultText);
}

QString KDiagnosisTranslate::Table::source(int key) const
{
    // Sources come back untranslated; the diagnosis table never sets defaultSource, so its default
    // stays an empty string.
    return sources.value(key, defaultSource);
}

const KDiagnosisTranslate &KDiagnosisTranslate::instance()
{
    // A function-local static is built on the first call, and the language guarantees a single
    // initialization even when threads race to it. Later calls return the same const object.
    static const KDiagnosisTranslate translate;
    return translate;
}

KDiagnosisTranslate::KDiagnosisTranslate()
{
    // The defaults are set before any fill, so they are in place before the first lookup can reach
    // them.
    m_diagnoses.defaultName = QStringLiteral("UnknownDiagnosis");
    m_diagnoses.defaultText = tr("unknown diagnosis type");
    m_problems.defaultName = QStringLiteral("UnknownProblem");
    m_problems.defaultText = tr("unknown problem");
    m_problems.defaultSource = QStringLiteral("unknown problem");
    // The four repair tables share one set of defaults, so an unknown repair gives the same name,
    // text and source whichever accessor asks.
    for (Table *table : {&m_repairTexts, &m_methodTexts, &m_linkTexts, &m_linkUrls}) {
        table->defaultName = QStringLiteral("UnknownMethod");
        table->defaultText = tr("unknown diagnosis type");
        table->defaultSource = QStringLiteral("unknown diagnosis type");
    }
    // The order does not matter, since each fill writes only its own tables.
    fillDiagnoses();
    fillProblems();
    fillRepairs();
}

void KDiagnosisTranslate::fillDiagnoses()
{
    // Static and const, so the array is built once; each value appears once and is paired with its
    // own identifier name.
    static const DiagnosisRow rows[] = {
        {LocalNetworkDiagnosis, "LocalNetworkDiagnosis"},
        {OrvoNetworkDiagnosis, "OrvoNetworkDiagnosis"},
        {DnsDiagnosis, "DnsDiagnosis"},
        {ProxyDiagnosis, "ProxyDiagnosis"},
        {SecuritySoftwareDiagnosis, "SecuritySoftwareDiagnosis"},
        {SystemTimeDiagnosis, "SystemTimeDiagnosis"},
        {FireWallDiagnosis, "FireWallDiagnosis"},
        {CloudServiceDiagnosis, "CloudServiceDiagnosis"},
        {CertificateDiagnosis, "CertificateDiagnosis"},
        {OrvoEnvironmentDiagnosis, "OrvoEnvironmentDiagnosis"},
        {PluginDiagnosis, "PluginDiagnosis"},
        {SslDiagnosis, "SslDiagnosis"},
        {ProtocolPolicyDiagnosis, "ProtocolPolicyDiagnosis"},
    };
    // Diagnoses are only ever shown through their problems, so they carry no display text.
    for (const DiagnosisRow &row : rows)
        m_diagnoses.insertAs(row.value, QLatin1String(row.name), QString(), QString());
}

void KDiagnosisTranslate::fillProblems()
{
    // QT_TR_NOOP only marks the strings so that translation tools extract them; the translation
    // happens in Table::insert. Several problems share one display text, but each keeps its own
    // key and name.
    static const ProblemRow rows[] = {
        {NoProblem, "NoProblem", QT_TR_NOOP("no problem")},
        {LocalNetworkProblem_Disabled, "LocalNetworkProblem_Disabled",
         QT_TR_NOOP("local network is disabled")},
        {OrvoNetworkProblem_OrvoUnconnectable, "OrvoNetworkProblem_OrvoUnconnectable",
         QT_TR_NOOP("ORVO network unconnectable")},
        {OrvoNetworkProblem_CdnUnconnectable, "OrvoNetworkProblem_CdnUnconnectable",
         QT_TR_NOOP("CDN network unconnectable")},
        {OrvoNetworkProblem_PluginUnconnectable, "OrvoNetworkProblem_PluginUnconnectable",
         QT_TR_NOOP("Plugin network unconnectable")},
        {OrvoNetworkProblem_AliyunUnconnectable, "OrvoNetworkProblem_AliyunUnconnectable",
         QT_TR_NOOP("Aliyun network unconnectable")},
        {DnsProblem_DnsAbnormal, "DnsProblem_DnsAbnormal", QT_TR_NOOP("DNS abnormal")},
        {DnsProblem_DnsRegeditAbnormal, "DnsProblem_DnsRegeditAbnormal",
         QT_TR_NOOP("DNS regedit abnormal")},
        {ProxyProblem_LoginProxyInvalid, "ProxyProblem_LoginProxyInvalid",
         QT_TR_NOOP("proxy invalid")},
        {ProxyProblem_IEProxyOnly, "ProxyProblem_IEProxyOnly", QT_TR_NOOP("ie proxy necessary")},
        {ProxyProblem_AutoConfigURL, "ProxyProblem_AutoConfigURL", QT_TR_NOOP("auto config url")},
        {ProxyProblem_UnknownProblem, "ProxyProblem_UnknownProblem", QT_TR_NOOP("login failed")},
        {SslProblem_ConnectError, "SslProblem_ConnectError", QT_TR_NOOP("SSL error")},
        {SslProblem_CertAuthorityInvalid, "SslProblem_CertAuthorityInvalid",
         QT_TR_NOOP("cert authority invalid")},
        {CloudServiceProblem_NotLoadOrvocloudsvrimp, "CloudServiceProblem_NotLoadOrvocloudsvrimp",
         QT_TR_NOOP("cloud service is not launch")},
        {CloudServiceProblem_NotLoadOrvocloudsvrimp2, "CloudServiceProblem_NotLoadOrvocloudsvrimp2",
         QT_TR_NOOP("cloud service load abnormal[3]")},
        {CloudServiceProblem_NotLoadPluginrunner, "CloudServiceProblem_NotLoadPluginrunner",
         QT_TR_NOOP("cloud service load abnormal[1]")},
        {CloudServiceProblem_NotLoadLumodesk, "CloudServiceProblem_NotLoadLumodesk",
         QT_TR_NOOP("cloud service load abnormal[2]")},
        {CloudServiceProblem_NotLoadLumoaccoutsdk, "CloudServiceProblem_NotLoadLumoaccoutsdk",
         QT_TR_NOOP("cloud service load abnormal[4]")},
        {CloudServiceProblem_NotRunning, "CloudServiceProblem_NotRunning",
         QT_TR_NOOP("cloud service is not running")},
        {CloudServiceProblem_WndAbnormal, "CloudServiceProblem_WndAbnormal",
         QT_TR_NOOP("cloud service window abnormal")},
        {CloudServiceProblem_TerminateFailed, "CloudServiceProblem_TerminateFailed",
         QT_TR_NOOP("cloud service terminate failed")},
        {SecuritySoftwareProblem_360Safe, "SecuritySoftwareProblem_360Safe",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_QQPCTray, "SecuritySoftwareProblem_QQPCTray",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_ZelTray, "SecuritySoftwareProblem_ZelTray",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_Baiduan, "SecuritySoftwareProblem_Baiduan",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_RsTray, "SecuritySoftwareProblem_RsTray",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_Avp, "SecuritySoftwareProblem_Avp",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_McAfee, "SecuritySoftwareProblem_McAfee",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_Hips, "SecuritySoftwareProblem_Hips",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_Killer, "SecuritySoftwareProblem_Killer",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_LCAMon, "SecuritySoftwareProblem_LCAMon",
         QT_TR_NOOP("security software interception")},
        {SecuritySoftwareProblem_LdTerm, "SecuritySoftwareProblem_LdTerm",
         QT_TR_NOOP("encryption software interception")},
        {SecuritySoftwareProblem_CdgTwin, "SecuritySoftwareProblem_CdgTwin",
         QT_TR_NOOP("encryption software interception")},
        {SecuritySoftwareProblem_DSE, "SecuritySoftwareProblem_DSE",
         QT_TR_NOOP("encryption software interception")},
        {SecuritySoftwareProblem_Dazzle, "SecuritySoftwareProblem_Dazzle",
         QT_TR_NOOP("encryption software interception")},
        {SecuritySoftwareProblem_DLP, "SecuritySoftwareProblem_DLP",
         QT_TR_NOOP("encryption software interception")},
        {SecuritySoftwareProblem_Secwall, "SecuritySoftwareProblem_Secwall",
         QT_TR_NOOP("encryption software interception")},
        {SystemTimeProblem_TimeError, "SystemTimeProblem_TimeError",
         QT_TR_NOOP("system time error")},
        {FireWallProblem_DomainIsEnabled, "FireWallProblem_DomainIsEnabled",
         QT_TR_NOOP("domain firewall is enbaled")},
        {FireWallProblem_PrivateEnabled, "FireWallProblem_PrivateEnabled",
         QT_TR_NOOP("private firewall is enbaled")},
        {FireWallProblem_PublicIsEnabled, "FireWallProblem_PublicIsEnabled",
         QT_TR_NOOP("public firewall is enbaled")},
        {OrvoEnvironmentProblem_VersionTooOld, "OrvoEnvironmentProblem_VersionTooOld",
         QT_TR_NOOP("ORVO need updating")},
        {OrvoEnvironmentProblem_RegeditAbnormal, "OrvoEnvironmentProblem_RegeditAbnormal",
         QT_TR_NOOP("regedit abnormal")},
        {OrvoEnvironmentProblem_InstallAbnormal, "OrvoEnvironmentProblem_InstallAbnormal",
         QT_TR_NOOP("install folder abnormal")},
        {OrvoEnvironmentProblem_AccountFileEncrypted, "OrvoEnvironmentProblem_AccountFileEncrypted",
         QT_TR_NOOP("account file encrypted")},
        {OrvoEnvironmentProblem_FolderDisableReadWrite,
         "OrvoEnvironmentProblem_FolderDisableReadWrite",
         QT_TR_NOOP("account folder not rw permission")},
        {CertificateProblem_VerifyFailed, "CertificateProblem_VerifyFailed",
         QT_TR_NOOP("certificate verify failed")},
        {PluginProblem_LumoRunIniEncrypted, "PluginProblem_LumoRunIniEncrypted",
         QT_TR_NOOP("plugin folder abnormal[1]")},
        {PluginProblem_AccountIndexHtmlEncrypted, "PluginProblem_AccountIndexHtmlEncrypted",
         QT_TR_NOOP("plugin folder abnormal[2]")},
        {ProtocolIPv6Detected, "ProtocolIPv6Detected", QT_TR_NOOP("ORVO host IPv6 detected")},
    };
    // Every problem row has a non-empty text, so insert translates each one.
    for (const ProblemRow &row : rows)
        m_problems.insert(row.value, QLatin1String(row.name), row.text);
}

void KDiagnosisTranslate::fillRepairs()
{
    // Each row lists repair text, method text, link text and URL. kNone leaves the repair out of
    // that column's table, while kEmpty stores an empty entry. For example, NoMethod has an empty
    // link text, so methodLinkText(NoMethod) returns an empty string, but it has no URL, so
    // methodUrl(NoMethod) returns the URL table's default text.
    static const RepairRow rows[] = {
        {NoMethod, "NoMethod", QT_TR_NOOP("no method"), QT_TR_NOOP("no method"), kEmpty, kNone},
        {ProxyMethod_ClearLoginProxy, "ProxyMethod_ClearLoginProxy",
         QT_TR_NOOP("clear proxy setting"), kNone, kNone, kNone},
        {ProxyMethod_SetIEProxy, "ProxyMethod_SetIEProxy", QT_TR_NOOP("set ie proxy"), kNone, kNone,
         kNone},
        {CloudServiceMethod_RestartCloudService, "CloudServiceMethod_RestartCloudService",
         QT_TR_NOOP("restart cloud service"), kNone, kNone, kNone},
        {CloudServiceMethod_RestartCloudServiceWithCleanPlugin,
         "CloudServiceMethod_RestartCloudServiceWithCleanPlugin",
         QT_TR_NOOP("restart cloud service[2]"), kNone, kNone, kNone},
        {SystemTimeMethod_AdjustTime, "SystemTimeMethod_AdjustTime", QT_TR_NOOP("adjust time"),
         kNone, kNone, kNone},
        {DnsMethod_ResetDnsRegedit, "DnsMethod_ResetDnsRegedit", QT_TR_NOOP("reset dns regedit"),
         kNone, kNone, kNone},
        {CertificateMethod_CloseCertificateVerify, "CertificateMethod_CloseCertificateVerify",
         QT_TR_NOOP("close certificate verify"), kNone, kNone, kNone},
        {PluginMethod_ResetPluginDir, "PluginMethod_ResetPluginDir",
         QT_TR_NOOP("reset plugin folder"), kNone, kNone, kNone},
        {ProtocolMethod_SetPrefixPolicy, "ProtocolMethod_SetPrefixPolicy",
         QT_TR_NOOP("set ip prefix policy"), kNone, kNone, kNone},
        {FireWallMethod_Manual_Close, "FireWallMethod_Manual_Close",
         QT_TR_NOOP("please close firewall"), QT_TR_NOOP("please"), QT_TR_NOOP("close firewall"),
         endpoints::kHelpDeskCloseFirewall},
        {DnsMethod_Manual_Reset, "DnsMethod_Manual_Reset", QT_TR_NOOP("please reset DNS"),
         QT_TR_NOOP("please"), QT_TR_NOOP("reset DNS"), endpoints::kHelpDeskResetDns},
        {OrvoEnvironmentMethod_Manaul_ReinstallOrvo, "OrvoEnvironmentMethod_Manaul_ReinstallOrvo",
         QT_TR_NOOP("please reinstall ORVO"), QT_TR_NOOP("please"), QT_TR_NOOP("reinstall orvo"),
         endpoints::kMakerHomePage},
        {CloudServiceMethod_Manaul_RestartComputer, "CloudServiceMethod_Manaul_RestartComputer",
         QT_TR_NOOP("please restart computer"),
         QT_TR_NOOP("please restart your computer to repair the cloud service"), kEmpty, kEmpty},
        {SecuritySoftwareMethod_ContactAdminSolved, "SecuritySoftwareMethod_ContactAdminSolved",
         QT_TR_NOOP("please contact administrator"),
         QT_TR_NOOP("please contact the company network administrator"),
         QT_TR_NOOP("release control"), endpoints::kHelpDeskReleaseControl},
        {SecuritySoftwareMethod_LocalSolved, "SecuritySoftwareMethod_LocalSolved",
         QT_TR_NOOP("please close security software"), QT_TR_NOOP("please close security software"),
         kEmpty, kEmpty},
        {ProxyMethod_Manual_CheckProxy, "ProxyMethod_Manual_CheckProxy",
         QT_TR_NOOP("please check proxy setting"), QT_TR_NOOP("please check"),
         QT_TR_NOOP("the proxy settings"), endpoints::kHelpDeskCheckProxy},
        {CloudServiceMethod_CleanUpThePlugin, "CloudServiceMethod_CleanUpThePlugin", kEmpty,
         QT_TR_NOOP("please try"), QT_TR_NOOP("clean up the plugin"),
         endpoints::kHelpDeskCleanUpPlugin},
        {CertificateProblem_ContactCustomerService, "CertificateProblem_ContactCustomerService",
         kEmpty, QT_TR_NOOP("please contact customer service for further investigation"), kEmpty,
         kEmpty},
        {CloudServiceMethod_ViewSolution, "CloudServiceMethod_ViewSolution", kEmpty,
         QT_TR_NOOP("view"), QT_TR_NOOP("solution"), endpoints::kHelpDeskCloudService},
        {OrvoNetworkMethod_ViewSolution, "OrvoNetworkMethod_ViewSolution", kEmpty,
         QT_TR_NOOP("view"), QT_TR_NOOP("solution"), endpoints::kHelpDeskOrvoNetwork},
        {SslConnectErrorMethod_ViewSolution, "SslConnectErrorMethod_ViewSolution", kEmpty,
         QT_TR_NOOP("view"), QT_TR_NOOP("solution"), endpoints::kHelpDeskSslConnectError},
        {SslCertAuthorityInvalidMethod_ViewSolution, "SslCertAuthorityInvalidMethod_ViewSolution",
         kEmpty, QT_TR_NOOP("view"), QT_TR_NOOP("solution"), endpoints::kHelpDeskSslCertAuthority},
        {OrvoAccountFileEncryptedMethod_ViewSolution, "OrvoAccountFileEncryptedMethod_ViewSolution",
         kEmpty, QT_TR_NOOP("view"), QT_TR_NOOP("solution"),
         endpoints::kHelpDeskAccountFileEncrypted},
        {OrvoFolderDisableReadWriteMethod_ViewSolution,
         "OrvoFolderDisableReadWriteMethod_ViewSolution", kEmpty, QT_TR_NOOP("view"),
         QT_TR_NOOP("solution"), endpoints::kHelpDeskFolderReadWrite},
        {LocalNetworMethodk_CheckNetworkSettings, "LocalNetworMethodk_CheckNetworkSettings", kEmpty,
         QT_TR_NOOP("please check network settings"), kEmpty, kEmpty},
        {NotLoadPluginrunnerMethod_ReinstallOrvo, "NotLoadPluginrunnerMethod_ReinstallOrvo", kEmpty,
         QT_TR_NOOP("please"), QT_TR_NOOP("reinstall orvo"), endpoints::kHelpDeskReinstallOrvo},
    };
    // Every row's repair-text cell is either a marked string or kEmpty, never kNone, so every
    // repair listed here gets a name in m_repairTexts, the table that repairName reads.
    for (const RepairRow &row : rows) {
        const QString name = QLatin1String(row.name);
        if (row.repairText)
            m_repairTexts.insert(row.value, name, row.repairText);
        if (row.methodText)
            m_methodTexts.insert(row.value, name, row.methodText);
        if (row.linkText)
            m_linkTexts.insert(row.value, name, row.linkText);
        if (row.linkUrl) {
            const QString url = QLatin1String(row.linkUrl);
            // URLs skip the translator, with the same string used as text and source, so methodUrl
            // can read them through text().
            m_linkUrls.insertAs(row.value, name, url, url);
        }
    }
}

QString KDiagnosisTranslate::diagnosisName(KDiagnosisType type) const
{
    // Unknown types give "UnknownDiagnosis".
    return m_diagnoses.name(type);
}

QString KDiagnosisTranslate::problemName(KProblemType problem) const
{
    return m_problems.name(problem);
}

QString KDiagnosisTranslate::problemText(KProblemType problem) const
{
    // The translated display text; an unknown problem gives the translation of "unknown problem".
    return m_problems.text(problem);
}

QString KDiagnosisTranslate::problemSourceText(KProblemType problem) const
{
    // The text as written in its row, whatever translation is loaded; for example,
    // LocalNetworkProblem_Disabled gives "local network is disabled".
    return m_problems.source(problem);
}

// A reverse lookup by a linear scan of the names hash. The scan order of a QHash is unspecified,
// which does not matter while the names are unique. A name that matches nothing, including
// "UnknownProblem", returns NoProblem, the same answer as the name "NoProblem".
KProblemType KDiagnosisTranslate::problemByName(const QString &name) const
{
    for (auto it = m_problems.names.cbegin(); it != m_problems.names.cend(); ++it) {
        if (it.value() == name)
            return static_cast<KProblemType>(it.key());
    }
    return NoProblem;
}

QString KDiagnosisTranslate::repairName(KRepairType repair) const
{
    // Reads the names of the repair-text table, which holds every repair row; unknown values give
    // "UnknownMethod".
    return m_repairTexts.name(repair);
}

QString KDiagnosisTranslate::repairText(KRepairType repair) const
{
    // Repairs whose repair-text cell is kEmpty, such as CloudServiceMethod_ViewSolution, give an
    // empty string rather than the default.
    return m_repairTexts.text(repair);
}

QString KDiagnosisTranslate::methodText(KRepairType repair) const
{
    // Taken from the method table: FireWallMethod_Manual_Close gives the translation of "please",
    // while CloudServiceMethod_ViewSolution gives that of "view".
    return m_methodTexts.text(repair);
}

QString KDiagnosisTranslate::methodLinkText(KRepairType repair) const
{
    // The link table holds only rows with a non-null link text; others fall back to the shared
    // default.
    return m_linkTexts.text(repair);
}

QString KDiagnosisTranslate::repairSourceText(KRepairType repair) const
{
    // Untranslated repair text, taken from the same table that repairName reads.
    return m_repairTexts.source(repair);
}

QString KDiagnosisTranslate::methodSourceText(KRepairType repair) const
{
    return m_methodTexts.source(repair);
}

QString KDiagnosisTranslate::methodLinkSourceText(KRepairType repair) const
{
    return m_linkTexts.source(repair);
}

QString KDiagnosisTranslate::methodUrl(KRepairType repair) const
{
    // Reads the text hash of the URL table, where text and source are the same untranslated
    // string.
    return m_linkUrls.text(repair);
}
