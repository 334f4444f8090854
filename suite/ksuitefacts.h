#pragma once

#include <functional>
#include <future>

#include <QString>
#include <QStringList>

// Facts about the installed suite and its account library that many diagnoses and every
// telemetry event need. Each answer has a default and is never an error. Facts marked "once"
// are computed on first use (thread-safely) and kept for the life of the process, so a suite
// started later does not change them.
namespace suitefacts {

// The current user's common settings "InstallRoot" and "Version"; empty when missing, not
// stored as text, or when the settings cannot be read.
QString installRoot();
QString suiteVersion();

// "isLoadSdk_Enable" of the account library's plug-in settings; true when missing. Once.
bool isAccountLibraryEnabled();

// "forceLoginState" of the cloud user information; false when missing. Once.
bool isForcedLogin();

// "forcedlogin" or "unforcedlogin". Once.
QString loginType();

// "newsdk" when a suite process has the account library "zorizavuvuz.dll" loaded, else
// "other". Once.
QString loginSdkType();

// The file version ("a.b.c.d") of the loaded "zorizavuvuz.dll", else of "klumoaccountsdk.dll";
// "unKnown" when neither is loaded or has no version. Once, and from the same look at the
// suite's processes as loginSdkType.
QString loginSdkVersion();

// Finds loginSdkType and loginSdkVersion on a thread of their own, after `first` (for tests)
// when given; the process waits for the future before it ends. From this call until both are
// known, loginFactsPending is true, and asking for either waits for that thread.
std::future<void> findLoginFactsAhead(const std::function<void()> &first = {});
bool loginFactsPending();

// The account library's data folder (roaming application data + "/quenlow/zorizavuvuz"). Once.
QString accountLibraryDataFolder();

// The cloud files folder (local application data + "/quenlow/ORVO Cloud Files"). Once.
QString cloudFilesFolder();

// The product name of the suite runtime; "orvo" when it is empty. Once.
QString productName();

// The maker's per-user folder + "/" + product name + "/addons/pool/win-i386"; not created. Once.
QString addonPoolFolder();

// Deletes "forceLoginState" from the cloud user information, at most once per process.
void removeForceLoginState();

// The suite's executables that host its cloud features: "orvo.exe", "orvocloudsvr.exe",
// "orvooffice.exe", in ascending text order, the order in which a process map is walked.
const QStringList &suiteProcessNames();

// The first suite process (names in the order above, each name's processes in snapshot order)
// that has a module whose path contains `moduleFileName`; 0 when none.
quint32 suiteProcessWithModule(const QString &moduleFileName);

// The uncached computations behind loginSdkType and loginSdkVersion.
QString detectLoginSdkType();
QString detectLoginSdkVersion();

} // namespace suitefacts
