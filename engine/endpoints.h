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

} // namespace endpoints
