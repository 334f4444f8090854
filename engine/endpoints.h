#pragma once

// Every address the program talks to or sends the user to lives here, so that moving a host
// touches one file. Addresses are written out whole: what is stored is exactly what the browser
// opens or the socket connects to.
namespace endpoints {

// The suite maker's web site root, without a path.
extern const char *const kMakerHomePage;

// The help-desk host; the article addresses below live on it.
extern const char *const kHelpDeskHost;

// Help-desk articles, named after the manual method that links to them.
extern const char *const kHelpDeskCloseFirewall;        // article 138, index 0
extern const char *const kHelpDeskResetDns;             // article 123, index 0
extern const char *const kHelpDeskReleaseControl;       // article 2221, index 1
extern const char *const kHelpDeskCheckProxy;           // article 2222, index 0
extern const char *const kHelpDeskCleanUpPlugin;        // article 1663, index 5
extern const char *const kHelpDeskCloudService;         // article 1746, index 1
extern const char *const kHelpDeskOrvoNetwork;          // article 2218, index 0
extern const char *const kHelpDeskSslConnectError;      // article 1753, index 0
extern const char *const kHelpDeskSslCertAuthority;     // article 1660, index 0
extern const char *const kHelpDeskAccountFileEncrypted; // article 1751, index 0
extern const char *const kHelpDeskFolderReadWrite;      // article 1749, index 0
extern const char *const kHelpDeskReinstallOrvo;        // article 1662, index 3

// Plain HTTP addresses without path of one large public web site: its bare domain, then the
// same domain with the www label. The local network diagnosis tries them last first.
extern const char *const kPublicSites[2];

// The hosts the account sign-in depends on, one list per group in probe-report order. Each list
// is probed last entry first.
extern const char *const kServiceHosts[4]; // account, cloud office, cloud drive, roaming
extern const char
    *const kCdnStorageHosts[4];           // suite CDN, CDN of the second domain, upload, storage
extern const char *const kPluginHosts[1]; // plug-in download cache
extern const char *const kAliyunHosts[2]; // Aliyun CDN, Aliyun service

// Service hosts by name, bare: the account service, the QR-code sign-in, the cloud drive and
// the settings roaming.
extern const char *const kAccountServiceHost;
extern const char *const kQrCodeLoginHost;
extern const char *const kCloudDriveHost;
extern const char *const kRoamingHost;

// The HTTPDNS service: plain HTTP to a fixed address, with its path.
extern const char *const kHttpDnsService;

// The cloud office host, bare and as the HTTPS base of its ping.
extern const char *const kCloudOfficeHost;
extern const char *const kCloudOfficeHttps;

// Public SNTP servers in the order they are asked: two pool zones, then the same two regions of
// a national time service.
extern const char *const kTimeServers[4];

// Plain HTTP home pages of three large public portals, fetched in order through each way out
// to the internet by the proxy diagnosis.
extern const char *const kProxyProbeSites[3];

// The account service's web address; the security software diagnosis asks it whether the service
// itself answers.
extern const char *const kAccountService;

// HTTPS pages the SSL diagnosis fetches in order: a large public site's home page, then the
// account service's after-login page.
extern const char *const kHttpsProbePages[2];

// The feedback configuration: the folder on the suite's CDN that holds it (ends with "/") and
// the file's name there.
extern const char *const kFeedbackConfigFolder;
extern const char *const kFeedbackConfigFileName;

// The feedback service's page, the base of feedback links without a page of their own.
extern const char *const kFeedbackPage;

} // namespace endpoints
