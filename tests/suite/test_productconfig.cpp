/*
 * Checks how KProductConfig, built from a program's path, finds the suite's install folder and
 * reads its file version, its ini-style entries, its DistSrc value and its application data
 * folder. init gives each test function fresh temporary stores. Each test then seeds registry
 * values under the user (HKCU) and machine (HKLM) roots and files under a cfgs folder, and builds
 * the reader only after that, because the reader keeps the files and DistSrc it found when it was
 * built. Data rows name folders relative to the temporary folder, and path turns them into
 * absolute paths for both the seeds and the expected answers.
 */
#include <memory>

#include <QDir>
#include <QFile>
#include <QTest>

#include "platform/registrystore.h"
#include "suite/kproductconfig.h"
#include "tests/common/pebuilder.h"
#include "tests/common/temporarystores.h"

namespace registry = platform::registry;
using registry::Root;

namespace {

// Registry key holding InstallRoot and DistSrc under both roots; installSuite and several tests
// write here.
const char kCommonKey[] = "Software\\Quenlow\\Office\\6.0\\Common";
// Uninstall key whose LocationRoot value is the last source installFolder tries.
const char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quenlow Office 6.0";
// Per-user folder list; appDataFolder uses its AppData value only when product.dat asks for it.
const char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Stores the text as UTF-8 bytes via toStdString and returns false if the store refuses the write.
bool writeText(Root root, const char *key, const char *name, const QString &text)
{
    return registry::writeValue(root, key, name, text.toStdString());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent folders first, so rows can write cfgs files without a separate
    // mkpath; its result goes unchecked because open fails anyway if the folder is missing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate makes a rewrite replace the old content entirely, which entriesOfBothFiles relies
    // on; a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Builds a UTF-16LE file image: the FF FE byte-order mark, then each UTF-16 code unit low byte
// first, so 'A' (U+0041) becomes 41 00.
QByteArray utf16WithBom(const QString &text)
{
    QByteArray bytes("\xFF\xFE");
    for (const QChar ch : text) {
        bytes.append(char(ch.unicode() & 0xFF));
        bytes.append(char(ch.unicode() >> 8));
    }
    return bytes;
}

} // namespace

class TestProductConfig final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void installFolder_data();
    void installFolder();
    void installFolderOfLauncher();
    void fileVersion_data();
    void fileVersion();
    void entryFormat_data();
    void entryFormat();
    void entriesOfBothFiles_data();
    void entriesOfBothFiles();
    void overseaVersion_data();
    void overseaVersion();
    void distSrc_data();
    void distSrc();
    void appDataFolder_data();
    void appDataFolder();

private:
    // Maps a name relative to the temporary folder to an absolute path inside it.
    QString path(const QString &relative) const { return m_stores->path(relative); }
    // A suite installed in "suite", known to the reader through the user's InstallRoot.
    QString installSuite();
    KProductConfig installedReader() const;

    // Recreated by init before every test function, so registry values and files from one row
    // never reach the next.
    std::unique_ptr<TemporaryStores> m_stores;
};

void TestProductConfig::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
    // The reader's program path lies in this folder and the vex.dll check looks beside it, so the
    // folder must exist even though the executable itself is never written.
    QVERIFY(QDir().mkpath(path(QStringLiteral("program"))));
}

QString TestProductConfig::installSuite()
{
    const QString folder = path(QStringLiteral("suite"));
    // cfgs is where the reader looks for setup.cfg, oem.ini and product.dat.
    QDir().mkpath(folder + QStringLiteral("/cfgs"));
    writeText(Root::HKCU, kCommonKey, "InstallRoot", folder);
    return folder;
}

KProductConfig TestProductConfig::installedReader() const
{
    // Builds a new reader on each call; only the folder of the named executable matters, since the
    // file is never created.
    return KProductConfig(path(QStringLiteral("program/nimbrel-detect.exe")));
}

void TestProductConfig::installFolder_data()
{
    // Folders are named relative to the temporary folder; an empty name is no value.
    QTest::addColumn<bool>("vexDll");
    // vexDll puts a file named vex.dll beside the program; the three root columns feed the user
    // InstallRoot, the machine InstallRoot and the uninstall LocationRoot.
    QTest::addColumn<QString>("userRoot");
    QTest::addColumn<QString>("machineRoot");
    QTest::addColumn<QString>("locationRoot");
    QTest::addColumn<QString>("expected");

    const QString user = QStringLiteral("user");
    const QString machine = QStringLiteral("machine-root");
    const QString location = QStringLiteral("location");
    const QString missing = QStringLiteral("missing");
    // none leaves a value unwritten; missing names a folder that is never created, so a value
    // pointing at it exists but must be passed over.
    const QString none;
    // The rows give the precedence: vex.dll beside the program wins, then the user InstallRoot,
    // then the machine InstallRoot, then LocationRoot with office6 appended, and an InstallRoot
    // counts only if its folder exists.
    QTest::newRow("own folder with vex.dll")
        << true << user << machine << location << QStringLiteral("program");
    QTest::newRow("user InstallRoot") << false << user << machine << location << user;
    QTest::newRow("machine InstallRoot") << false << none << machine << location << machine;
    QTest::newRow("missing user folder passed over")
        << false << missing << machine << location << machine;
    QTest::newRow("LocationRoot") << false << none << none << location
                                  << QStringLiteral("location/office6");
    QTest::newRow("missing InstallRoot folders passed over")
        << false << missing << missing << location << QStringLiteral("location/office6");
    // Here LocationRoot points at user, which has no office6 subfolder, so nothing is found and
    // the answer is empty.
    QTest::newRow("LocationRoot without office6") << false << none << none << user << none;
    QTest::newRow("nothing") << false << none << none << none << none;
}

void TestProductConfig::installFolder()
{
    QFETCH(bool, vexDll);
    QFETCH(QString, userRoot);
    QFETCH(QString, machineRoot);
    QFETCH(QString, locationRoot);
    QFETCH(QString, expected);
    // Every row gets the same existing folders, so only the registry values decide the answer.
    for (const char *folder : {"user", "machine-root", "location/office6"})
        QVERIFY(QDir().mkpath(path(QLatin1String(folder))));
    // Only the file's presence is tested; its two bytes are not a full library.
    if (vexDll)
        QVERIFY(writeFile(path(QStringLiteral("program/vex.dll")), "MZ"));
    if (!userRoot.isEmpty())
        QVERIFY(writeText(Root::HKCU, kCommonKey, "InstallRoot", path(userRoot)));
    if (!machineRoot.isEmpty())
        QVERIFY(writeText(Root::HKLM, kCommonKey, "InstallRoot", path(machineRoot)));
    if (!locationRoot.isEmpty())
        QVERIFY(writeText(Root::HKLM, kUninstallKey, "LocationRoot", path(locationRoot)));

    // An empty expectation maps to an empty QString instead of being passed through path.
    QCOMPARE(installedReader().installFolder(), expected.isEmpty() ? QString() : path(expected));
}

void TestProductConfig::installFolderOfLauncher()
{
    const QString launcher = path(QStringLiteral("program/vexlaunch.exe"));
    QVERIFY(PeBuilder().setFileVersion(6, 0, 1, 2).save(launcher));
    QCOMPARE(KProductConfig(launcher).installFolder(), QString());
    QVERIFY(QDir().mkpath(path(QStringLiteral("program/6.0.1.2/office6"))));
    QCOMPARE(KProductConfig(launcher).installFolder(),
             path(QStringLiteral("program/6.0.1.2/office6")));
}

void TestProductConfig::fileVersion_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QString>("version");

    // The four parts come from setup.cfg's [Version] section in the order MajorVersion,
    // FirstVersion, SecondVersion, Version, joined by dots.
    QTest::newRow("all keys") << true
                              << QByteArray("[Version]\r\nMajorVersion=12\r\nFirstVersion=1\r\n"
                                            "SecondVersion=0\r\nVersion=17153\r\n")
                              << QStringLiteral("12.1.0.17153");
    // Section and key names match without case, spaces around '=' are trimmed, a missing key
    // counts as 0 and only leading digits count, so 42abc gives 42 and the result is 6.0.0.42.
    QTest::newRow("missing and odd keys")
        << true << QByteArray("[version]\nmajorversion = 6\nVersion=42abc\n")
        << QStringLiteral("6.0.0.42");
    // Without setup.cfg, or without any InstallRoot, every part is 0.
    QTest::newRow("no setup.cfg") << true << QByteArray() << QStringLiteral("0.0.0.0");
    QTest::newRow("not installed") << false << QByteArray() << QStringLiteral("0.0.0.0");
}

void TestProductConfig::fileVersion()
{
    QFETCH(bool, installed);
    QFETCH(QByteArray, setup);
    QFETCH(QString, version);
    if (installed) {
        const QString folder = installSuite();
        // An empty setup column leaves the installed suite without setup.cfg.
        if (!setup.isEmpty())
            QVERIFY(writeFile(folder + QStringLiteral("/cfgs/setup.cfg"), setup));
    }
    QCOMPARE(installedReader().fileVersion(), version);
}

void TestProductConfig::entryFormat_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("value");

    // Entries are named Group/Key.
    const QByteArray product("[Product]\nVersionID=ABC\n");
    QTest::newRow("names without case")
        << product << QStringLiteral("pRODUCT/versionid") << QStringLiteral("ABC");
    QTest::newRow("missing key") << product << QStringLiteral("Product/Name") << QString();
    // A key above the first group header belongs to no group and is never found.
    QTest::newRow("key of no group") << QByteArray("VersionID=1\n[Product]\n")
                                     << QStringLiteral("Product/VersionID") << QString();
    // Whitespace is trimmed around the whole line, inside the brackets, and around the key and the
    // value.
    QTest::newRow("trimmed") << QByteArray("  [ Support ]  \n\t OverseaVersion  =  1 \t\n")
                             << QStringLiteral("Support/OverseaVersion") << QStringLiteral("1");
    // One pair of enclosing double quotes is stripped and the inside kept as is, spaces, commas
    // and doubled quotes included; a lone opening quote, as in the next row, stays part of the
    // value.
    QTest::newRow("quotes and commas")
        << QByteArray("[P]\nName=\" Quenlow, \"\"Office\"\" \"\n") << QStringLiteral("P/Name")
        << QStringLiteral(" Quenlow, \"\"Office\"\" ");
    QTest::newRow("one quote kept")
        << QByteArray("[P]\nName=\"a\n") << QStringLiteral("P/Name") << QStringLiteral("\"a");
    // A line whose first non-blank character is ';' is a comment, so neither Name line counts.
    QTest::newRow("comment line") << QByteArray("[P]\n; Name=a\n  ;Name=b\n")
                                  << QStringLiteral("P/Name") << QString();
    // Only the first '=' splits key from value, and a ';' inside a value does not start a comment.
    QTest::newRow("semicolon and equals in value")
        << QByteArray("[P]\nUrl=http://x/?a=b;c\n") << QStringLiteral("P/Url")
        << QStringLiteral("http://x/?a=b;c");
    // A group repeated in another case is the same group, and the first value found wins.
    QTest::newRow("first of repeated") << QByteArray("[P]\nName=1\n[p]\nNAME=2\n")
                                       << QStringLiteral("P/Name") << QStringLiteral("1");
    // A line without '=' is skipped without ending the group.
    QTest::newRow("line without equals")
        << QByteArray("[P]\nName\nOther=1\n") << QStringLiteral("P/Other") << QStringLiteral("1");
    // The encoding rows cover UTF-8 with and without a BOM and UTF-16LE with a BOM; the last also
    // shows a later group still read after non-ASCII text.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[Product]\r\nName=文档\r\n")
                                    << QStringLiteral("Product/Name") << QStringLiteral("文档");
    QTest::newRow("UTF-8 without BOM") << QByteArray("[Product]\nName=文档\n")
                                       << QStringLiteral("Product/Name") << QStringLiteral("文档");
    QTest::newRow("UTF-16LE with BOM")
        << utf16WithBom(QStringLiteral("[Product]\r\nName=文档\r\n[Support]\r\nX=1\r\n"))
        << QStringLiteral("Support/X") << QStringLiteral("1");
}

void TestProductConfig::entryFormat()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, entry);
    QFETCH(QString, value);
    // Only oem.ini is written, so the entry must come from it.
    QVERIFY(writeFile(installSuite() + QStringLiteral("/cfgs/oem.ini"), file));
    QCOMPARE(installedReader().entry(entry), value);
}

void TestProductConfig::entriesOfBothFiles_data()
{
    QTest::addColumn<QByteArray>("oem");
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("versionId");

    // oem.ini is consulted before product.dat for each entry, so a key that oem.ini lacks, such as
    // VersionID, still comes from product.dat.
    const QByteArray oem("[Product]\nName=OEM\n");
    const QByteArray product("[Product]\nName=Base\nVersionID=7\n");
    // A [Support] ciphertextversion key, in any case, makes the reader set that whole file aside:
    // an enciphered oem.ini yields Base, and an enciphered product.dat loses VersionID.
    const QByteArray cipher("[Support]\nciphertextversion=2\n");
    QTest::newRow("oem.ini first")
        << oem << product << QStringLiteral("OEM") << QStringLiteral("7");
    QTest::newRow("product.dat alone")
        << QByteArray() << product << QStringLiteral("Base") << QStringLiteral("7");
    QTest::newRow("enciphered oem.ini")
        << cipher + oem << product << QStringLiteral("Base") << QStringLiteral("7");
    QTest::newRow("enciphered product.dat")
        << oem << QByteArray("[support]\nCipherTextVersion=1\n") + product << QStringLiteral("OEM")
        << QString();
}

void TestProductConfig::entriesOfBothFiles()
{
    QFETCH(QByteArray, oem);
    QFETCH(QByteArray, product);
    QFETCH(QString, name);
    QFETCH(QString, versionId);
    const QString folder = installSuite();
    // Rows with no oem.ini leave only product.dat in cfgs.
    if (!oem.isEmpty())
        QVERIFY(writeFile(folder + QStringLiteral("/cfgs/oem.ini"), oem));
    QVERIFY(writeFile(folder + QStringLiteral("/cfgs/product.dat"), product));
    const KProductConfig reader = installedReader();
    // The files are read once, when the reader is built.
    QVERIFY(writeFile(folder + QStringLiteral("/cfgs/oem.ini"), "[Product]\nName=Later\n"));
    // Had the reader reread the files, every row would now see Name=Later.
    QCOMPARE(reader.entry(QStringLiteral("Product/Name")), name);
    QCOMPARE(reader.entry(QStringLiteral("Product/VersionID")), versionId);
}

void TestProductConfig::overseaVersion_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("oversea");

    // OverseaVersion in product.dat's [Support] group counts when it is 1 or true; 0 or a missing
    // key means false.
    QTest::newRow("1") << QByteArray("[Support]\nOverseaVersion=1\n") << true;
    QTest::newRow("true") << QByteArray("[Support]\nOverseaVersion=true\n") << true;
    QTest::newRow("0") << QByteArray("[Support]\nOverseaVersion=0\n") << false;
    QTest::newRow("missing") << QByteArray("[Support]\nEducationVersion=1\n") << false;
}

void TestProductConfig::overseaVersion()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, oversea);
    // Written to product.dat, so the flag is read from that file.
    QVERIFY(writeFile(installSuite() + QStringLiteral("/cfgs/product.dat"), file));
    QCOMPARE(installedReader().isOverseaVersion(), oversea);
}

void TestProductConfig::distSrc_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("distSrc");

    // The user value is taken before the machine value.
    QTest::newRow("user first") << QStringLiteral("u-src") << QStringLiteral("m-src")
                                << QStringLiteral("u-src");
    QTest::newRow("machine") << QString() << QStringLiteral("m-src") << QStringLiteral("m-src");
    QTest::newRow("none") << QString() << QString() << QString();
}

void TestProductConfig::distSrc()
{
    QFETCH(QString, user);
    QFETCH(QString, machine);
    QFETCH(QString, distSrc);
    if (!user.isEmpty())
        QVERIFY(writeText(Root::HKCU, kCommonKey, "DistSrc", user));
    if (!machine.isEmpty())
        QVERIFY(writeText(Root::HKLM, kCommonKey, "DistSrc", machine));
    const KProductConfig reader = installedReader();
    // Changing the user value after the reader exists must not change its answer, so DistSrc is
    // fixed when the reader is built; in the none row this change must stay unseen as well.
    QVERIFY(writeText(Root::HKCU, kCommonKey, "DistSrc", QStringLiteral("changed")));
    QCOMPARE(reader.distSrc(), distSrc);
}

void TestProductConfig::appDataFolder_data()
{
    QTest::addColumn<QByteArray>("product");
    QTest::addColumn<QString>("shellFolder");
    QTest::addColumn<bool>("fromShellFolder");

    // GetWinSpecialFoldersFromReg=1 in product.dat is the only case that lets the AppData record
    // be used.
    const QByteArray fromRegistry("[Support]\nGetWinSpecialFoldersFromReg=1\n");
    // With the switch missing or 0, the default data folder is used even when an AppData record
    // exists; with the switch but no record, it falls back the same way.
    QTest::newRow("special folder") << QByteArray() << QStringLiteral("shell") << false;
    QTest::newRow("switched off") << QByteArray("[Support]\nGetWinSpecialFoldersFromReg=0\n")
                                  << QStringLiteral("shell") << false;
    QTest::newRow("shell-folder record") << fromRegistry << QStringLiteral("shell") << true;
    QTest::newRow("no shell-folder record") << fromRegistry << QString() << false;
}

void TestProductConfig::appDataFolder()
{
    QFETCH(QByteArray, product);
    QFETCH(QString, shellFolder);
    QFETCH(bool, fromShellFolder);
    const QString folder = installSuite();
    if (!product.isEmpty())
        QVERIFY(writeFile(folder + QStringLiteral("/cfgs/product.dat"), product));
    if (!shellFolder.isEmpty())
        QVERIFY(writeText(Root::HKCU, kShellFoldersKey, "AppData", path(shellFolder)));

    // The default is the temporary folder's data subfolder; either way the same subfolder name is
    // appended.
    const QString expected = fromShellFolder ? path(shellFolder) : path(QStringLiteral("data"));
    QCOMPARE(installedReader().appDataFolder(), expected + QStringLiteral("/Quenlow"));
}

QTEST_GUILESS_MAIN(TestProductConfig)

#include "test_productconfig.moc"
