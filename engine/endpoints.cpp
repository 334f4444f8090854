/*
 * Defines the addresses that endpoints.h declares. Including that header first gives these
 * namespace-scope const pointers external linkage, which a const object at namespace scope would
 * otherwise lack, so other files can link to them. The article addresses share one query tail
 * apart from their id and art_index, and these two values match the header's notes.
 */
#include "engine/endpoints.h"

namespace endpoints {

// This is the site root without a trailing slash, unlike kAccountService and
// kFeedbackConfigFolder.
const char *const kMakerHomePage = "https://www.quenlow.cn";

// It is a bare host without a scheme, for comparing against a host rather than opening a page.
const char *const kHelpDeskHost = "help.quenlow.cn";

// The query's "module_title" is the percent-encoded search page title the help desk expects.
const char *const kHelpDeskCloseFirewall =
    "https://help.quenlow.cn/detail?id=138&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0";
const char *const kHelpDeskResetDns =
    "https://help.quenlow.cn/detail?id=123&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0";
const char *const kHelpDeskReleaseControl =
    "https://help.quenlow.cn/detail?id=2221&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=1";
const char *const kHelpDeskCheckProxy =
    "https://help.quenlow.cn/detail?id=2222&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0";
const char *const kHelpDeskCleanUpPlugin =
    "https://help.quenlow.cn/detail?id=1663&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=5";
const char *const kHelpDeskCloudService =
    "https://help.quenlow.cn/detail?id=1746&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=1";
const char *const kHelpDeskOrvoNetwork =
    "https://help.quenlow.cn/detail?id=2218&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0";
const char *const kHelpDeskSslConnectError =
    "https://help.quenlow.cn/detail?id=1753&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0";
const char *const kHelpDeskSslCertAuthority =
    "https://help.quenlow.cn/detail?id=1660&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0";
const char *const kHelpDeskAccountFileEncrypted =
    "https://help.quenlow.cn/detail?id=1751&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0";
const char *const kHelpDeskFolderReadWrite =
    "https://help.quenlow.cn/detail?id=1749&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=0";
const char *const kHelpDeskReinstallOrvo =
    "https://help.quenlow.cn/detail?id=1662&5=&module_title=%E6%90%9C%E7%B4%A2&art_index=3";

// The header declares the same bounds. With the header included, a different bound or one more
// initializer here fails to compile.
const char *const kPublicSites[2] = {"http://baixun.cn", "http://www.baixun.cn"};

// Entries are a scheme and host without a path. Some hosts appear again below as bare names or
// HTTPS addresses, so moving a host means changing every copy.
const char *const kServiceHosts[4] = {"http://account.quenlow.cn", "http://lumo.quenlow.cn",
                                      "http://drive.quenlow.cn", "http://roaming.quenlow.cn"};
const char *const kCdnStorageHosts[4] = {"http://cloudcdn.quenlow.cn", "http://cdn.quenlowcdn.com",
                                         "http://quenlow-up.objstore-cn.com",
                                         "http://files.yuncangbox.com"};
const char *const kPluginHosts[1] = {"http://dl-cache.quenlow.cn"};
const char *const kAliyunHosts[2] = {"http://img.alicdn.com", "http://oss.aliyuncs.com"};

// These are bare host names with no scheme or path.
const char *const kAccountServiceHost = "account.quenlow.cn";
const char *const kQrCodeLoginHost = "qrlogin.quenlow.cn";
const char *const kCloudDriveHost = "drive.quenlow.cn";
const char *const kRoamingHost = "roaming.quenlow.cn";

// A documentation address until the service's own takes its place.
const char *const kHttpDnsService = "http://203.0.113.53/httpdns/v2";

const char *const kCloudOfficeHost = "lumo.quenlow.cn";
const char *const kCloudOfficeHttps = "https://lumo.quenlow.cn";

// These are bare host names, since an SNTP client connects to a host and not to a web address.
const char *const kTimeServers[4] = {"cn.pool.ntp.org", "asia.pool.ntp.org", "cn.ntp.org.cn",
                                     "asia.ntp.org.cn"};

const char *const kProxyProbeSites[3] = {"http://www.baixun.cn", "http://www.lanhaiportal.cn",
                                         "http://www.zhoumen.cn"};

// It ends with "/", unlike the scheme-and-host entries of kServiceHosts.
const char *const kAccountService = "https://account.quenlow.cn/";

const char *const kHttpsProbePages[2] = {"https://www.baixun.cn",
                                         "https://account.quenlow.cn/permit/afterLogin.html"};

// Because the folder ends with "/", joining it with kFeedbackConfigFileName gives the file's
// address without adding a separator.
const char *const kFeedbackConfigFolder = "https://cloudcdn.quenlow.cn/orvo_cdn_config/";
const char *const kFeedbackConfigFileName = "5c8e0d27a4b19f63e7d2c05b8a1f94e36d7b20ca";

const char *const kFeedbackPage = "https://feedback.quenlow.cn/feedback/pc";

} // namespace endpoints
