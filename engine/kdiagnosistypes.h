/*
 * Declares the three enumerations the diagnosis engine shares: which check ran, which problem it
 * found, and which repair method answers it. It also declares the test that tells a guiding method
 * from one that repairs by itself. Each enum is int-based and its values are written out as
 * numbers, so a value keeps its number once assigned. The gaps in the numbering stay unused.
 */
#pragma once

#include <QMetaType>

// The numbers and names are stored in settings and sent in telemetry, so they never change.

enum KDiagnosisType : int
{
    // 0 stands for no check; the checks themselves run from 1 to 13 with no gaps.
    NoDiagnosis = 0,
    LocalNetworkDiagnosis = 1,
    OrvoNetworkDiagnosis = 2,
    DnsDiagnosis = 3,
    ProxyDiagnosis = 4,
    SecuritySoftwareDiagnosis = 5,
    SystemTimeDiagnosis = 6,
    FireWallDiagnosis = 7,
    CloudServiceDiagnosis = 8,
    CertificateDiagnosis = 9,
    OrvoEnvironmentDiagnosis = 10,
    PluginDiagnosis = 11,
    SslDiagnosis = 12,
    ProtocolPolicyDiagnosis = 13,
};

// The name prefix gives the check that finds each problem; 1 and 33 have no enumerator, so code
// that steps through the number range meets values with no name.
enum KProblemType : int
{
    NoProblem = 0,
    LocalNetworkProblem_Disabled = 2,
    OrvoNetworkProblem_OrvoUnconnectable = 3,
    OrvoNetworkProblem_CdnUnconnectable = 4,
    OrvoNetworkProblem_PluginUnconnectable = 5,
    OrvoNetworkProblem_AliyunUnconnectable = 6,
    DnsProblem_DnsAbnormal = 7,
    DnsProblem_DnsRegeditAbnormal = 8,
    ProxyProblem_LoginProxyInvalid = 9,
    ProxyProblem_IEProxyOnly = 10,
    ProxyProblem_AutoConfigURL = 11,
    ProxyProblem_UnknownProblem = 12,
    SslProblem_ConnectError = 13,
    SslProblem_CertAuthorityInvalid = 14,
    CloudServiceProblem_NotLoadOrvocloudsvrimp = 15,
    CloudServiceProblem_NotLoadOrvocloudsvrimp2 = 16,
    CloudServiceProblem_NotLoadPluginrunner = 17,
    CloudServiceProblem_NotLoadLumodesk = 18,
    CloudServiceProblem_NotLoadLumoaccoutsdk = 19,
    CloudServiceProblem_NotRunning = 20,
    CloudServiceProblem_WndAbnormal = 21,
    CloudServiceProblem_TerminateFailed = 22,
    SecuritySoftwareProblem_360Safe = 23,
    SecuritySoftwareProblem_QQPCTray = 24,
    SecuritySoftwareProblem_ZelTray = 25,
    SecuritySoftwareProblem_Baiduan = 26,
    SecuritySoftwareProblem_RsTray = 27,
    SecuritySoftwareProblem_Avp = 28,
    SecuritySoftwareProblem_McAfee = 29,
    SecuritySoftwareProblem_Hips = 30,
    SecuritySoftwareProblem_Killer = 31,
    SecuritySoftwareProblem_LCAMon = 32,
    SecuritySoftwareProblem_LdTerm = 34,
    SecuritySoftwareProblem_CdgTwin = 35,
    SecuritySoftwareProblem_DSE = 36,
    SecuritySoftwareProblem_Dazzle = 37,
    SecuritySoftwareProblem_DLP = 38,
    SecuritySoftwareProblem_Secwall = 39,
    SystemTimeProblem_TimeError = 40,
    FireWallProblem_DomainIsEnabled = 41,
    FireWallProblem_PrivateEnabled = 42,
    FireWallProblem_PublicIsEnabled = 43,
    OrvoEnvironmentProblem_VersionTooOld = 44,
    OrvoEnvironmentProblem_RegeditAbnormal = 45,
    OrvoEnvironmentProblem_InstallAbnormal = 46,
    OrvoEnvironmentProblem_AccountFileEncrypted = 47,
    OrvoEnvironmentProblem_FolderDisableReadWrite = 48,
    CertificateProblem_VerifyFailed = 49,
    PluginProblem_LumoRunIniEncrypted = 50,
    PluginProblem_AccountIndexHtmlEncrypted = 51,
    ProtocolIPv6Detected = 52,
};

// 1 has no enumerator; as with the other enums, a number once given to a method is never moved to
// another one.
enum KRepairType : int
{
    NoMethod = 0,
    ProxyMethod_ClearLoginProxy = 2,
    ProxyMethod_SetIEProxy = 3,
    CloudServiceMethod_RestartCloudService = 4,
    CloudServiceMethod_RestartCloudServiceWithCleanPlugin = 5,
    SystemTimeMethod_AdjustTime = 6,
    DnsMethod_ResetDnsRegedit = 7,
    CertificateMethod_CloseCertificateVerify = 8,
    PluginMethod_ResetPluginDir = 9,
    ProtocolMethod_SetPrefixPolicy = 10,
    FireWallMethod_Manual_Close = 11,
    DnsMethod_Manual_Reset = 12,
    OrvoEnvironmentMethod_Manaul_ReinstallOrvo = 13,
    CloudServiceMethod_Manaul_RestartComputer = 14,
    SecuritySoftwareMethod_ContactAdminSolved = 15,
    SecuritySoftwareMethod_LocalSolved = 16,
    ProxyMethod_Manual_CheckProxy = 17,
    CloudServiceMethod_CleanUpThePlugin = 18,
    CertificateProblem_ContactCustomerService = 19,
    CloudServiceMethod_ViewSolution = 20,
    OrvoNetworkMethod_ViewSolution = 21,
    SslConnectErrorMethod_ViewSolution = 22,
    SslCertAuthorityInvalidMethod_ViewSolution = 23,
    OrvoAccountFileEncryptedMethod_ViewSolution = 24,
    OrvoFolderDisableReadWriteMethod_ViewSolution = 25,
    LocalNetworMethodk_CheckNetworkSettings = 26,
    NotLoadPluginrunnerMethod_ReinstallOrvo = 27,
};

// Methods 2 to 10 repair by themselves; every method above 10 tells the user what to do.
constexpr bool isManualMethod(KRepairType repair)
{
    // A plain comparison on the number: ProtocolMethod_SetPrefixPolicy (10) gives false,
    // FireWallMethod_Manual_Close (11) gives true, and NoMethod (0) gives false, so "no method"
    // does not count as manual.
    return repair > 10;
}

// Lets values of all three enums be held in a QVariant and read back with their own type.
Q_DECLARE_METATYPE(KDiagnosisType)
Q_DECLARE_METATYPE(KProblemType)
Q_DECLARE_METATYPE(KRepairType)
