/*
 * Tests the installation-environment diagnosis against a temporary installation that is rebuilt
 * before every test function or data row. The installation holds a settings record naming the
 * install root and version, the cloud and account folders, plain and signed modules, a checksum
 * list produced by the external list writer, and matching account files. Each data row of
 * detectAndRepair breaks one thing through applyChange, then runs detection and repair and
 * compares the problem and repair kinds reported. Signing material is made once in initTestCase
 * and shared by all rows, and options() points the diagnosis at the temporary folders and trusts
 * only the test root. Started with --writable, the same binary instead answers a single
 * writability question, which unwritableFolder relies on.
 */
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "diagnosis/system/korvoenvironmentdiagnosis.h"
#include "host/kelevation.h"
#include "runtime/kcommonsettings.h"
#include "tests/common/codesigner.h"
#include "tests/common/temporarystores.h"
#include "tests/lab/lab_httpsca.h"

namespace {

// Subject name for both signers: the test root issues its vendor identity under it, and the second
// authority is constructed with it, so only the chain to the trusted root tells their modules
// apart.
const QString kVendorName = QStringLiteral("Marrendell Quenlow Office Software Co.,Ltd");
// Group and key of the sync info file in a sound installation; the enciphered sync info row
// overwrites the whole file, so neither can be read back.
const QString kSyncInfoGroup = QStringLiteral("CmqdEXzPWdJ032QRQAyXO8EtmqQ7d1zZqE9FRb6hbU5O");
const QString kSyncInfoKey = QStringLiteral("VtKhL6vh");
// In a sound installation the token table holds kIdentifier under this group; the rows that drop
// the table or write another identifier break that pairing and expect an enciphered account file
// problem.
const QString kTokenGroup =
    QStringLiteral("y4Vefa8YctKZmL9JuOTX1XWfYEtjrq4DgMv5ivtCiLZxBVCDIGPCW8UUN4plQxhP");
const QString kIdentifier = QStringLiteral("CXplNWxk3big0O1BhWRZODBEdeAc5TXqgofkHgKQrtR2");

// Answers isFolderWritable for the folder in argv[2] and exits: 0 writable, 1 not.
int printWritable(const QString &folder)
{
    // The exit code is the only answer the parent process reads, and unwritableFolder compares it
    // with 0 or 1.
    return KOrvoEnvironmentDiagnosis::isFolderWritable(folder) ? 0 : 1;
}

bool write(const QString &path, const QByteArray &bytes)
{
    // Every caller wraps the result in QVERIFY, so a failed write stops the row at once.
    return CodeSigner::write(path, bytes);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so append() on such a file writes only
    // the added bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The signing members are filled once per run, while m_stores is replaced for every test function
// or data row, so each row starts from an untouched installation.
class TestEnvironment final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void detectAndRepair_data();
    void detectAndRepair();
    void writableProbeTouchesNoFile();
    void unwritableFolder();

private:
    // A sound installation: settings record, folders, required files, signed and unsigned
    // modules, a checksum list written by the project's writer, and confirmed account files.
    void makeSoundInstallation();
    void writeChecksumList();
    void applyChange(const QString &change);
    KOrvoEnvironmentDiagnosis::Options options() const;

    // The launcher is written one level above this folder, as ../vexlaunch.exe.
    QString root() const { return m_stores->path(QStringLiteral("Quenlow/ORVO/12.1.0.1")); }
    QString cloudFiles() const { return m_stores->path(QStringLiteral("local/ORVO Cloud Files")); }
    QString accountData() const { return m_stores->path(QStringLiteral("roaming/zorizavuvuz")); }
    QString inRoot(const QString &relative) const { return root() + QLatin1Char('/') + relative; }

    // This root's certificate is written to ca.pem and is the only trust anchor handed to the
    // diagnosis.
    lab::TestCertificateAuthority m_ca{QStringLiteral("Nimbrel Code Signing Root")};
    // A second authority whose own identity signs selfsigned.dll, so that module does not chain to
    // the trusted root.
    lab::TestCertificateAuthority m_selfSignedVendor{kVendorName};
    // Built in initTestCase and copied into each fresh installation; initTestCase rejects them if
    // empty.
    QByteArray m_vendorSigned;
    QByteArray m_selfSigned;
    QTemporaryDir m_caDir;
    CodeSigner m_signer;
    // Held by unique_ptr so that init can build a new set and cleanup can drop it before the next
    // row.
    std::unique_ptr<TemporaryStores> m_stores;
};

void TestEnvironment::initTestCase()
{
    // Without the signing tool no signed module can be built, so the whole class is skipped
    // instead of failing every row.
    if (CodeSigner::tool().isEmpty())
        QSKIP("osslsigncode is not installed");
    // Written to disk because options() passes trust anchors as file paths.
    QVERIFY(write(m_caDir.filePath(QStringLiteral("ca.pem")), m_ca.certificate().toPem()));
    // Each image in this file gets its own argument: 1 and 2 for the unsigned files, 7 and 8 here,
    // and 9 and 10 for the replacements in applyChange.
    m_vendorSigned = m_signer.sign(CodeSigner::unsignedImage(7),
                                   m_ca.issueCodeSigningIdentity({{"CN", kVendorName}}));
    m_selfSigned = m_signer.sign(CodeSigner::unsignedImage(8), m_selfSignedVendor.ownIdentity());
    QVERIFY(!m_vendorSigned.isEmpty());
    QVERIFY(!m_selfSigned.isEmpty());
}

void TestEnvironment::init()
{
    // The previous store set was dropped in cleanup, so no change from an earlier row leaks into
    // this one.
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
    // A QVERIFY failing inside the helper returns only from the helper, but the test is already
    // marked failed.
    makeSoundInstallation();
}

void TestEnvironment::cleanup()
{
    m_stores.reset();
}

void TestEnvironment::makeSoundInstallation()
{
    {
        // The block ends the settings object's life right after both values are set, before any
        // folder or file is made.
        tessrt::KCommonSettings settings;
        // Stored with native separators, whereas the files below are addressed with forward
        // slashes.
        settings.setValue(QStringLiteral("InstallRoot"), QDir::toNativeSeparators(root()));
        settings.setValue(QStringLiteral("Version"), QStringLiteral("12.1.0.1"));
    }
    // mkpath also creates userdata and lumo on the way; writableProbeTouchesNoFile probes that
    // lumo folder.
    QVERIFY(QDir().mkpath(cloudFiles() + QStringLiteral("/userdata/lumo/filecache")));
    QVERIFY(QDir().mkpath(accountData()));
    QVERIFY(
        write(inRoot(QStringLiteral("office6/klumoaccountsdk.dll")), CodeSigner::unsignedImage(1)));
    QVERIFY(write(inRoot(QStringLiteral("../vexlaunch.exe")), CodeSigner::unsignedImage(2)));
    // One module chains to the trusted root and one does not; data rows replace each to show that
    // only the first may change.
    QVERIFY(write(inRoot(QStringLiteral("office6/vendor.dll")), m_vendorSigned));
    QVERIFY(write(inRoot(QStringLiteral("office6/selfsigned.dll")), m_selfSigned));
    QVERIFY(write(inRoot(QStringLiteral("office6/addons/lumo/page.html")), "<html>"));
    QVERIFY(write(inRoot(QStringLiteral("office6/addons/cef/locale.pak")), "pak"));
    // Rows expect a change to this file to go unreported, unlike the add-on page and browser file
    // above.
    QVERIFY(write(inRoot(QStringLiteral("office6/data/table.dat")), "table"));
    // Runs after every file under the root exists, so the list covers them all; the account files
    // written next lie outside the root.
    writeChecksumList();
    QVERIFY(write(accountData() + QStringLiteral("/accountSyncInfo.ini"),
                  "[" + kSyncInfoGroup.toLatin1() + "]\r\n" + kSyncInfoKey.toLatin1() +
                      "=20250601\r\n"));
    QVERIFY(write(accountData() + QStringLiteral("/accountTable.ini"), "[accounts]\r\nn=1\r\n"));
    // The identifier here must match kIdentifier; the other identifier row writes a different
    // value and expects a problem.
    QVERIFY(write(accountData() + QStringLiteral("/tokenTable.ini"),
                  "[" + kTokenGroup.toLatin1() + "]\r\nIdentifierKey=" + kIdentifier.toLatin1() +
                      "\r\n"));
}

// Runs the project's writer of checksum lists over the installation, as support staff would.
void TestEnvironment::writeChecksumList()
{
    QProcess writer;
    // The tool path comes from a macro; the writer gets only the install root and must leave its
    // list at utility/crcmap.dat.
    writer.start(QStringLiteral(NIMBREL_CRCMAP_TOOL), {root()});
    // Waits up to 60 s, so a hanging writer fails the row instead of blocking the run.
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY(QFile::exists(inRoot(QStringLiteral("utility/crcmap.dat"))));
}

void TestEnvironment::applyChange(const QString &change)
{
    // A null QVariant removes the key, so rows can test a missing entry as well as a wrong value.
    const auto setCommon = [](const QString &name, const QVariant &value) {
        tessrt::KCommonSettings settings;
        if (value.isNull())
            settings.remove(name);
        else
            settings.setValue(name, value);
    };
    const auto remove = [this](const QString &relative) {
        // Tries the path as a file first and then as a folder, so one helper serves both; the row
        // fails only if both removals fail.
        QVERIFY(QFile::remove(inRoot(relative)) || QDir(inRoot(relative)).removeRecursively());
    };
    const auto append = [this](const QString &relative, const QByteArray &bytes) {
        // Rewrites the whole file with the bytes added at the end, so the file stays in place with
        // changed content.
        QVERIFY(write(inRoot(relative), readAll(inRoot(relative)) + bytes));
    };
    const QString syncInfo = accountData() + QStringLiteral("/accountSyncInfo.ini");
    const QString tokens = accountData() + QStringLiteral("/tokenTable.ini");

    // Each branch applies the change named by a row tag in detectAndRepair_data; "none" leaves the
    // installation as built.
    if (change == QLatin1String("no install root"))
        setCommon(QStringLiteral("InstallRoot"), QVariant());
    else if (change == QLatin1String("no version"))
        setCommon(QStringLiteral("Version"), QVariant());
    else if (change.startsWith(QLatin1String("version ")))
        setCommon(QStringLiteral("Version"), change.mid(8));
    else if (change == QLatin1String("no cloud user folder"))
        QVERIFY(QDir(cloudFiles()).removeRecursively());
    else if (change == QLatin1String("no file cache folder"))
        QVERIFY(
            QDir(cloudFiles() + QStringLiteral("/userdata/lumo/filecache")).removeRecursively());
    else if (change == QLatin1String("no account data folder"))
        QVERIFY(QDir(accountData()).removeRecursively());
    else if (change == QLatin1String("no account library"))
        remove(QStringLiteral("office6/klumoaccountsdk.dll"));
    else if (change == QLatin1String("no launcher"))
        remove(QStringLiteral("../vexlaunch.exe"));
    else if (change == QLatin1String("no checksum list"))
        remove(QStringLiteral("utility/crcmap.dat"));
    else if (change == QLatin1String("checksum list changed"))
        QVERIFY(
            write(inRoot(QStringLiteral("utility/crcmap.dat")),
                  QByteArray("o\0", 2) + readAll(inRoot(QStringLiteral("utility/crcmap.dat")))));
    else if (change == QLatin1String("unsigned module changed"))
        append(QStringLiteral("office6/klumoaccountsdk.dll"), "patch");
    else if (change == QLatin1String("vendor module replaced by another vendor-signed one"))
        QVERIFY(write(inRoot(QStringLiteral("office6/vendor.dll")),
                      m_signer.sign(CodeSigner::unsignedImage(9),
                                    m_ca.issueCodeSigningIdentity({{"CN", kVendorName}}))));
    else if (change == QLatin1String("vendor module changed after signing"))
        append(QStringLiteral("office6/vendor.dll"), "patch");
    else if (change == QLatin1String("self-signed module replaced"))
        QVERIFY(
            write(inRoot(QStringLiteral("office6/selfsigned.dll")),
                  m_signer.sign(CodeSigner::unsignedImage(10), m_selfSignedVendor.ownIdentity())));
    else if (change == QLatin1String("listed module missing"))
        remove(QStringLiteral("office6/vendor.dll"));
    else if (change == QLatin1String("plug-in page changed"))
        append(QStringLiteral("office6/addons/lumo/page.html"), "x");
    else if (change == QLatin1String("browser file changed"))
        append(QStringLiteral("office6/addons/cef/locale.pak"), "x");
    else if (change == QLatin1String("unexamined data file changed"))
        append(QStringLiteral("office6/data/table.dat"), "x");
    else if (change == QLatin1String("only the account table"))
        QVERIFY(QFile::remove(syncInfo) && QFile::remove(tokens));
    else if (change == QLatin1String("no token table"))
        QVERIFY(QFile::remove(tokens));
    else if (change == QLatin1String("enciphered sync info"))
        QVERIFY(write(syncInfo, QByteArray("\x93\x11\xfe\x00\x42", 5)));
    else if (change == QLatin1String("other identifier"))
        QVERIFY(write(tokens, "[" + kTokenGroup.toLatin1() + "]\r\nIdentifierKey=other\r\n"));
    else if (change != QLatin1String("none"))
        QFAIL(qPrintable(QStringLiteral("unknown change: ") + change));
}

// With the system store off and only ca.pem listed, a module can chain only to m_ca; the cloud and
// account folders point into the temporary stores.
KOrvoEnvironmentDiagnosis::Options TestEnvironment::options() const
{
    KOrvoEnvironmentDiagnosis::Options options;
    options.cloudFilesFolder = cloudFiles();
    options.accountLibraryDataFolder = accountData();
    options.trust.systemStore = false;
    options.trust.certificateFiles = QStringList{m_caDir.filePath(QStringLiteral("ca.pem"))};
    return options;
}

// row() uses one string as both tag and change, so the change applied is always the row name.
void TestEnvironment::detectAndRepair_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<KProblemType>("problem");
    QTest::addColumn<KRepairType>("repair");

    const auto row = [](const char *change, KProblemType problem, KRepairType repair) {
        QTest::newRow(change) << QString::fromUtf8(change) << problem << repair;
    };
    const KRepairType reinstall = OrvoEnvironmentMethod_Manaul_ReinstallOrvo;
    row("none", NoProblem, NoMethod);
    row("no install root", OrvoEnvironmentProblem_RegeditAbnormal, reinstall);
    row("no version", OrvoEnvironmentProblem_RegeditAbnormal, reinstall);
    // An older release and a non-numeric string are expected as too old, while 11.1.0.9999 passes.
    row("version 10.8.2.6726", OrvoEnvironmentProblem_VersionTooOld, reinstall);
    row("version 11.1.0.9999", NoProblem, NoMethod);
    row("version beta.1", OrvoEnvironmentProblem_VersionTooOld, reinstall);
    const KRepairType folderSolution = OrvoFolderDisableReadWriteMethod_ViewSolution;
    // Removing any one of the three folders is reported as a read-write problem with the
    // view-solution repair.
    row("no cloud user folder", OrvoEnvironmentProblem_FolderDisableReadWrite, folderSolution);
    row("no file cache folder", OrvoEnvironmentProblem_FolderDisableReadWrite, folderSolution);
    row("no account data folder", OrvoEnvironmentProblem_FolderDisableReadWrite, folderSolution);
    row("no account library", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("no launcher", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("no checksum list", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("checksum list changed", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("unsigned module changed", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    // Only a replacement signed through the trusted root under the vendor name is accepted; the
    // altered vendor module and the self-signed replacement below are not.
    row("vendor module replaced by another vendor-signed one", NoProblem, NoMethod);
    row("vendor module changed after signing", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("self-signed module replaced", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("listed module missing", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("plug-in page changed", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("browser file changed", OrvoEnvironmentProblem_InstallAbnormal, reinstall);
    row("unexamined data file changed", NoProblem, NoMethod);
    const KRepairType accountSolution = OrvoAccountFileEncryptedMethod_ViewSolution;
    row("only the account table", NoProblem, NoMethod);
    row("no token table", OrvoEnvironmentProblem_AccountFileEncrypted, accountSolution);
    row("enciphered sync info", OrvoEnvironmentProblem_AccountFileEncrypted, accountSolution);
    row("other identifier", OrvoEnvironmentProblem_AccountFileEncrypted, accountSolution);
}

void TestEnvironment::detectAndRepair()
{
    QFETCH(QString, change);
    QFETCH(KProblemType, problem);
    QFETCH(KRepairType, repair);

    // The change comes before the diagnosis is built, so construction and detection both see the
    // broken installation.
    applyChange(change);
    KOrvoEnvironmentDiagnosis diagnosis(options());
    diagnosis.runDetect();
    // The repair compared is the one runRepair chooses for the problem runDetect found just
    // before.
    diagnosis.runRepair();
    QCOMPARE(diagnosis.lastProblem(), problem);
    QCOMPARE(diagnosis.lastRepair(), repair);
}

// A user's own file with the name a probe could pick stays as it was, and no probe stays behind.
void TestEnvironment::writableProbeTouchesNoFile()
{
    const QString folder = cloudFiles() + QStringLiteral("/userdata/lumo");
    const QString own = folder + QStringLiteral("/tempFileToCheckWritable.txt");
    QVERIFY(write(own, "the user's notes"));
    // The snapshot includes hidden entries, so a probe left behind under any name changes the
    // listing.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);

    QVERIFY(KOrvoEnvironmentDiagnosis::isFolderWritable(folder));
    QCOMPARE(readAll(own), QByteArray("the user's notes"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), before);
    // A missing folder and a path to a plain file both count as not writable.
    QVERIFY(!KOrvoEnvironmentDiagnosis::isFolderWritable(folder + QStringLiteral("/missing")));
    QVERIFY(!KOrvoEnvironmentDiagnosis::isFolderWritable(own));
}

// A folder that the user may read but not write, seen by an unprivileged process.
void TestEnvironment::unwritableFolder()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (!isElevated() || setpriv.isEmpty())
        QSKIP("needs root and setpriv to look at a folder as another user");
    // The folder lies under the system temp path, and its permissions are opened below so the
    // child user can reach inside it.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nimbrel-writable-XXXXXX"));
    const QString readOnly = dir.filePath(QStringLiteral("read-only"));
    const QString open = dir.filePath(QStringLiteral("open"));
    QVERIFY(QDir().mkpath(readOnly) && QDir().mkpath(open));
    // 0755: full rights for the owner and read and enter for everyone else; the outer folder gets
    // it too so the child can reach both subfolders.
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), everyone));
    QVERIFY(QFile::setPermissions(readOnly, everyone));
    // 0777, so the unprivileged child may create entries here.
    QVERIFY(QFile::setPermissions(open, everyone | QFile::WriteGroup | QFile::WriteOther));

    // Each pair is a folder and whether the child should find it writable.
    for (const auto &[folder, writable] : {std::pair(readOnly, false), std::pair(open, true)}) {
        QProcess child;
        // Runs this same binary as uid and gid 65534 with no supplementary groups; main sees
        // --writable and returns printWritable's exit code instead of running tests.
        child.start(setpriv,
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("--writable"), folder});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), writable ? 0 : 1);
    }
    // The probe in the open folder may create a file but must not leave it, so both folders stay
    // empty.
    QVERIFY(QDir(readOnly).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(QDir(open).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Checked before QTest starts, so the child only answers one question and exits; value() gives
    // an empty string when an argument is absent.
    if (app.arguments().value(1) == QLatin1String("--writable"))
        return printWritable(app.arguments().value(2));
    TestEnvironment test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_environment.moc"
