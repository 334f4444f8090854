/*
 * Checks the suite's environment in a fixed order and reports the first problem found. The order
 * is: the recorded install root and version, the version's age, writability of the cloud user
 * folders and the account data folder, required files and install integrity, and finally the
 * account files. Each failing step records a decided_by fact before returning. repair changes
 * nothing; it only maps the last problem to a reinstall or a solution page.
 */
#include "diagnosis/system/korvoenvironmentdiagnosis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>

#include "diagnosis/system/ksuitepaths.h"
#include "engine/kdiagnosisevidence.h"
#include "suite/kfilecrcsequence.h"
#include "suite/kinifile.h"
#include "suite/ksuitefacts.h"

namespace {

// A first version number up to this one is too old for the cloud account.
constexpr int kNewestTooOldVersion = 10;

// The sync-info and account-table files must both exist for the account check to run at all. The
// token-table file is not needed for that, but it must open and hold the expected identifier.
const char kAccountSyncInfo[] = "accountSyncInfo.ini";
const char kAccountTable[] = "accountTable.ini";
const char kTokenTable[] = "tokenTable.ini";

// The account library's identifying entries, in the encoded form it stores them in; they are
// compared as stored, never decoded.
const char kSyncInfoGroup[] = "CmqdEXzPWdJ032QRQAyXO8EtmqQ7d1zZqE9FRb6hbU5O";
const char kSyncInfoKey[] = "VtKhL6vh";
const char kTokenGroup[] = "y4Vefa8YctKZmL9JuOTX1XWfYEtjrq4DgMv5ivtCiLZxBVCDIGPCW8UUN4plQxhP";
const char kTokenKey[] = "IdentifierKey";
const char kExpectedIdentifier[] = "CXplNWxk3big0O1BhWRZODBEdeAc5TXqgofkHgKQrtR2";

// Matched as case-sensitive substrings of the checksum list's keys. For example,
// "office6\\addons\\cef\\x.pak" and any ".dll" path are examined, while "utility\\readme.txt" is
// not.
const QStringList &integrityMarkers()
{
    static const QStringList markers = {QStringLiteral(".exe"), QStringLiteral(".dll"),
                                        QStringLiteral("office6\\addons\\lumo"),
                                        QStringLiteral("office6\\addons\\cef")};
    return markers;
}

bool isExamined(const QString &path)
{
    for (const QString &marker : integrityMarkers()) {
        if (path.contains(marker))
            return true;
    }
    return false;
}

// The first number of a version text ("12.1.0.1234" -> 12); 0 when it is no number.
int firstVersionNumber(const QString &version)
{
    // Text that is not a number gives 0. For example, "beta" gives 0, which detect then treats as
    // too old.
    return version.section(QLatin1Char('.'), 0, 0).toInt();
}

bool opensForReadWrite(const QString &path)
{
    // Checked first: opening for writing would create a missing file.
    if (!QFileInfo::exists(path))
        return false;
    // Fails when the file cannot also be opened for writing, for example when it is read-only.
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

void decidedBy(const QString &what)
{
    evidence::fact(QStringLiteral("decided_by"), what);
}

} // namespace

KOrvoEnvironmentDiagnosis::Options::Options()
    : cloudFilesFolder(suitefacts::cloudFilesFolder())
    , accountLibraryDataFolder(suitefacts::accountLibraryDataFolder())
{}

KOrvoEnvironmentDiagnosis::KOrvoEnvironmentDiagnosis(QObject *parent)
    : KOrvoEnvironmentDiagnosis(Options(), parent)
{}

KOrvoEnvironmentDiagnosis::KOrvoEnvironmentDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
{}

KOrvoEnvironmentDiagnosis::~KOrvoEnvironmentDiagnosis() = default;

KDiagnosisType KOrvoEnvironmentDiagnosis::type() const
{
    return OrvoEnvironmentDiagnosis;
}

// The install root and version are recorded as evidence even when empty, so the evidence shows
// which of them was missing.
KProblemType KOrvoEnvironmentDiagnosis::detect()
{
    const QString installRoot = suitefacts::installRoot();
    const QString version = suitefacts::suiteVersion();
    evidence::fact(QStringLiteral("install_root"), native(installRoot));
    evidence::fact(QStringLiteral("suite_version"), version);
    // Checked before the version number, so that an empty version is not read as 0 and reported as
    // too old.
    if (installRoot.isEmpty() || version.isEmpty()) {
        decidedBy(QStringLiteral("the suite's settings record no install root or no version"));
        return OrvoEnvironmentProblem_RegeditAbnormal;
    }
    // With the limit at 10, "10.1.0" gives 10 and is too old, "11.0.1" gives 11 and passes, and
    // "abc" gives 0 and is too old.
    if (firstVersionNumber(version) <= kNewestTooOldVersion) {
        decidedBy(QStringLiteral("suite version ") + version);
        return OrvoEnvironmentProblem_VersionTooOld;
    }
    const QString cloudUserFolder = m_options.cloudFilesFolder + QStringLiteral("/userdata/lumo");
    const QStringList folders = {cloudUserFolder,
                                 QString(cloudUserFolder + QStringLiteral("/filecache")),
                                 m_options.accountLibraryDataFolder};
    // The first folder that fails decides. The filecache folder is tested after its parent.
    for (const QString &folder : folders) {
        if (!isFolderWritable(folder)) {
            decidedBy(QStringLiteral("folder not writable: ") + native(folder));
            return OrvoEnvironmentProblem_FolderDisableReadWrite;
        }
    }
    // Both helpers record their own decided_by fact. The integrity check runs only when the
    // required files exist.
    if (!requiredFilesPresent(installRoot) || !installIntegrityOk(installRoot))
        return OrvoEnvironmentProblem_InstallAbnormal;
    // If either of the first two account files is missing, the account check is skipped and detect
    // can still return NoProblem.
    if (accountFilesPresent() && accountFilesUnconfirmed()) {
        // All three paths are listed because the check does not report which step failed.
        decidedBy(QStringLiteral("account files not readable or not the account library's: ") +
                  accountFile(kAccountSyncInfo) + QStringLiteral(", ") +
                  accountFile(kAccountTable) + QStringLiteral(", ") + accountFile(kTokenTable));
        return OrvoEnvironmentProblem_AccountFileEncrypted;
    }
    return NoProblem;
}

// Only picks a method. Nothing on disk changes, and NoProblem gives NoMethod.
KRepairType KOrvoEnvironmentDiagnosis::repair()
{
    if (isLastProblem(OrvoEnvironmentProblem_RegeditAbnormal) ||
        isLastProblem(OrvoEnvironmentProblem_InstallAbnormal) ||
        isLastProblem(OrvoEnvironmentProblem_VersionTooOld))
        return OrvoEnvironmentMethod_Manaul_ReinstallOrvo;
    if (isLastProblem(OrvoEnvironmentProblem_AccountFileEncrypted))
        return OrvoAccountFileEncryptedMethod_ViewSolution;
    if (isLastProblem(OrvoEnvironmentProblem_FolderDisableReadWrite))
        return OrvoFolderDisableReadWriteMethod_ViewSolution;
    return NoMethod;
}

bool KOrvoEnvironmentDiagnosis::isFolderWritable(const QString &folder)
{
    const QFileInfo info(native(folder));
    // An empty path, a non-folder or an unreadable folder fails before any file is created.
    if (folder.isEmpty() || !info.isDir() || !info.isReadable())
        return false;
    // Qt replaces XXXXXX with unique characters. Actually creating a file tests write access more
    // directly than permission bits do.
    QTemporaryFile probe(info.absoluteFilePath() + QStringLiteral("/writable-probe-XXXXXX.tmp"));
    // The removal is done explicitly so that its result counts. A folder that lets a file be
    // created but not deleted is not writable.
    probe.setAutoRemove(false);
    if (!probe.open())
        return false;
    probe.close();
    return QFile::remove(probe.fileName());
}

bool KOrvoEnvironmentDiagnosis::readIniValue(const QString &path, const QString &group,
                                             const QString &key, QString &out)
{
    KIniFile ini;
    // The contains check separates a missing key from an empty value. When this returns false,
    // `out` is left unchanged.
    if (!ini.load(path) || !ini.contains(group, key))
        return false;
    out = ini.value(group, key);
    return true;
}

QString KOrvoEnvironmentDiagnosis::accountFile(const char *name) const
{
    return native(m_options.accountLibraryDataFolder + QLatin1Char('/') + QLatin1String(name));
}

bool KOrvoEnvironmentDiagnosis::accountFilesPresent() const
{
    return QFileInfo::exists(accountFile(kAccountSyncInfo)) &&
           QFileInfo::exists(accountFile(kAccountTable));
}

bool KOrvoEnvironmentDiagnosis::accountFilesUnconfirmed() const
{
    QString value;
    QString identifier;
    // The steps run in order and stop at the first failure; each file must open for read-write
    // before it is read. The sync-info key only has to be present, while the token identifier must
    // equal the expected stored form exactly.
    const bool confirmed =
        opensForReadWrite(accountFile(kAccountSyncInfo)) &&
        readIniValue(accountFile(kAccountSyncInfo), QLatin1String(kSyncInfoGroup),
                     QLatin1String(kSyncInfoKey), value) &&
        opensForReadWrite(accountFile(kAccountTable)) &&
        opensForReadWrite(accountFile(kTokenTable)) &&
        readIniValue(accountFile(kTokenTable), QLatin1String(kTokenGroup), QLatin1String(kTokenKey),
                     identifier) &&
        identifier == QLatin1String(kExpectedIdentifier);
    return !confirmed;
}

bool KOrvoEnvironmentDiagnosis::requiredFilesPresent(const QString &installRoot) const
{
    const QString accountLibrary =
        suitepaths::underInstallRoot(installRoot, QStringLiteral("\\office6\\klumoaccountsdk.dll"));
    // The launcher is looked for in the folder above the install root, not under it.
    const QString launcher = suitepaths::installRootParent(installRoot) + QDir::separator() +
                             QStringLiteral("vexlaunch.exe");
    // The first missing file decides and is named in the evidence.
    for (const QString &file : QStringList{accountLibrary, launcher}) {
        if (!QFileInfo::exists(file)) {
            decidedBy(QStringLiteral("file missing: ") + file);
            return false;
        }
    }
    return true;
}

bool KOrvoEnvironmentDiagnosis::installIntegrityOk(const QString &installRoot) const
{
    KCrcMap map;
    const QString mapFile =
        suitepaths::underInstallRoot(installRoot, QStringLiteral("utility\\crcmap.dat"));
    // A missing or unreadable checksum list counts as an install problem rather than a skipped
    // check.
    if (!KCrcMapReader::load(mapFile, map)) {
        decidedBy(QStringLiteral("checksum list missing or unreadable: ") + mapFile);
        return false;
    }
    QStringList paths;
    QVector<quint32> expected;
    // Only examined entries are kept. Each path and its expected CRC are stored at the same index.
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        if (!isExamined(entry.key()))
            continue;
        paths.append(suitepaths::underInstallRoot(installRoot, entry.key()));
        expected.append(entry.value());
    }
    KFileCrcSequence crcs(paths);
    quint32 crc = 0;
    // `i` pairs each CRC the sequence yields with paths[i] and expected[i], so the values are
    // taken in the order of `paths`. The loop ends when next returns false.
    for (int i = 0; crcs.next(crc); ++i) {
        // A differing checksum passes when the file carries a trusted vendor signature. For
        // example, a vendor-signed module whose CRC no longer matches the list is accepted.
        if (crc != expected[i] && !codesigning::isSignedByVendor(paths[i], m_options.trust)) {
            decidedBy(QStringLiteral("checksum differs from the list and no vendor signature: ") +
                      paths[i]);
            return false;
        }
    }
    // Also true when no entry of the list was examined.
    return true;
}
