/*
 * Tests the plug-in pool diagnosis and the folder helpers it uses, on trees built fresh in a
 * temporary folder for each test function or data row. makeTree writes a Tree of relative paths
 * into the pool and listTree reads back what is left, so clean-up and repair are checked by
 * comparing sorted listings. A sentinel file beside home keeps the temporary folder from being
 * empty, which bounds the removal of empty parent folders. Detection is checked for which damaged
 * file it reports first, clean-up for which entries go and stay, links included, and repair for
 * the kind it picks, also when the pool vanishes between detect and repair.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "diagnosis/system/kplugindiagnosis.h"
#include "diagnosis/system/kpluginfolders.h"

namespace {

using Tree =
    QMap<QString, QByteArray>; // relative path -> content; a path ending in "/" is a folder

// A run.ini detection accepts: main names lumodesk.dll in plain text, with CRLF line ends.
const QByteArray kRunIni = "[run]\r\nmain=lumodesk.dll\r\n";
// The UTF-16 row encodes this same text, so the encoding alone is what gets reported.
const QByteArray kLoginPage = "<!DOCTYPE html>\n<html></html>\n";
// Only this path inside a klumoaccountsdk_ folder is examined; other files in such a folder are
// ignored, as the damaged file in a folder of another name row shows.
const QString kLoginPagePath = QStringLiteral("/mui/zh_CN/res/newweblogin/index.html");

// Follows each ASCII byte with a zero byte, i.e. UTF-16 little-endian with no byte-order mark:
// "<!" becomes "<\0!\0".
QByteArray utf16(const QByteArray &ascii)
{
    QByteArray bytes;
    for (const char c : ascii)
        bytes.append(c).append('\0');
    return bytes;
}

// QMap iterates in key order; a key ending in "/" makes only a folder, and "./" makes the root
// itself, which is how an empty pool is built. Stops with false at the first failure, leaving
// earlier entries in place.
bool makeTree(const QString &root, const Tree &tree)
{
    for (auto entry = tree.cbegin(); entry != tree.cend(); ++entry) {
        const QString path = root + QLatin1Char('/') + entry.key();
        if (entry.key().endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        // Not checked here: if the parent cannot be made, the open below fails and reports it.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(entry.value()) != entry.value().size())
            return false;
    }
    return true;
}

// Every entry below `root`, hidden ones included, links not followed, "/" after folders.
QStringList listTree(const QString &root)
{
    QStringList entries;
    // Without FollowSymlinks the iterator does not descend through a link, so each link is one
    // entry and nothing outside root is listed.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        entries.append(QDir(root).relativeFilePath(path) +
                       (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString()));
    }
    // Sorted so listings compare equal whatever order the file system returns.
    entries.sort();
    return entries;
}

} // namespace

class TestPlugin final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void detect_data();
    void detect();
    void cleanPluginFolders_data();
    void cleanPluginFolders();
    void linksAreRemovedNeverFollowed();
    void removeFolderTree();
    void repair_data();
    void repair();

private:
    // The add-on pool: below a folder that a sentinel file keeps, so that the removal of empty
    // parents stops there.
    QString pool() const
    {
        // Four levels below m_dir; the sentinel sits directly in m_dir beside home, so clean-up
        // may remove home and everything under it but not m_dir.
        return m_dir->filePath(QStringLiteral("home/orvo/addons/pool/win-i386"));
    }
    QString home() const { return m_dir->filePath(QStringLiteral("home")); }

    // Replaced in init and dropped in cleanup, so each row gets its own temporary folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestPlugin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the sentinel is made here; the pool appears only when a row's tree is written.
    QVERIFY(makeTree(m_dir->path(), {{QStringLiteral("sentinel"), "keeps the test folder"}}));
}

void TestPlugin::cleanup()
{
    m_dir.reset();
}

void TestPlugin::detect_data()
{
    QTest::addColumn<Tree>("tree");
    QTest::addColumn<KProblemType>("problem");

    const Tree sound = {{QStringLiteral("lumo_1.0/run.ini"), kRunIni},
                        {QStringLiteral("klumoaccountsdk_2.0") + kLoginPagePath, kLoginPage}};
    // An empty Tree makes nothing, so here the pool folder does not exist, while "empty pool"
    // makes it with no entries.
    QTest::newRow("no pool") << Tree() << NoProblem;
    QTest::newRow("empty pool") << Tree{{QStringLiteral("./"), QByteArray()}} << NoProblem;
    QTest::newRow("sound files") << sound << NoProblem;
    // lumo_1 has no run.ini and is passed over, so the report comes from lumo_2, whose main names
    // another library.
    QTest::newRow("folder without run.ini is skipped")
        << Tree{{QStringLiteral("lumo_1/"), QByteArray()},
                {QStringLiteral("lumo_2/run.ini"), "[run]\r\nmain=other.dll\r\n"}}
        << PluginProblem_LumoRunIniEncrypted;
    // Reported, since the name must match in the same case.
    QTest::newRow("name in another case")
        << Tree{{QStringLiteral("lumo_1/run.ini"), "main=LUMODESK.DLL"}}
        << PluginProblem_LumoRunIniEncrypted;
    // 23 bytes: "[run]" (5), a zero byte (1) and "main=lumodesk.dll" (17); a name after a zero
    // byte does not count.
    QTest::newRow("name after a zero byte")
        << Tree{{QStringLiteral("lumo_1/run.ini"), QByteArray("[run]\0main=lumodesk.dll", 23)}}
        << PluginProblem_LumoRunIniEncrypted;
    // The trailing "/" makes run.ini a folder, so it cannot be read, and that is reported as
    // damage.
    QTest::newRow("run.ini that cannot be read")
        << Tree{{QStringLiteral("lumo_1/run.ini/"), QByteArray()}}
        << PluginProblem_LumoRunIniEncrypted;
    // xlumo_1 does not start with a plug-in prefix, and klumoaccountsdk_1 has no login page at the
    // examined path, so neither enciphered file is reported.
    QTest::newRow("damaged file in a folder of another name")
        << Tree{{QStringLiteral("xlumo_1/run.ini"), "enciphered"},
                {QStringLiteral("klumoaccountsdk_1/other.html"), "enciphered"}}
        << NoProblem;
    QTest::newRow("login page in UTF-16")
        << Tree{{QStringLiteral("lumo_1/run.ini"), kRunIni},
                {QStringLiteral("klumoaccountsdk_1") + kLoginPagePath, utf16(kLoginPage)}}
        << PluginProblem_AccountIndexHtmlEncrypted;
    // Both kinds of damage at once; the run.ini problem is the one reported.
    Tree both = sound;
    both[QStringLiteral("lumo_3/run.ini")] = "enciphered";
    both[QStringLiteral("klumoaccountsdk_3") + kLoginPagePath] = "enciphered";
    QTest::newRow("run.ini is looked at first") << both << PluginProblem_LumoRunIniEncrypted;
}

void TestPlugin::detect()
{
    QFETCH(Tree, tree);
    QFETCH(KProblemType, problem);

    QVERIFY(makeTree(pool(), tree));
    KPluginDiagnosis::Options options;
    options.pool = pool();
    KPluginDiagnosis diagnosis(options);
    QCOMPARE(diagnosis.detect(), problem);
    // The folder helper must agree with detect() in every row, giving true only where the run.ini
    // problem is expected.
    QCOMPARE(pluginfolders::isRunIniEncrypted(pool()),
             problem == PluginProblem_LumoRunIniEncrypted);
}

void TestPlugin::cleanPluginFolders_data()
{
    QTest::addColumn<Tree>("tree");
    QTest::addColumn<bool>("cleaned");
    QTest::addColumn<QStringList>("left"); // what is left below home()

    // The pool and its parents, then entries of the pool.
    const auto poolWith = [](const QStringList &entries) {
        // Paths are relative to home, each parent of the pool with a trailing "/".
        QStringList left = {QStringLiteral("orvo/"), QStringLiteral("orvo/addons/"),
                            QStringLiteral("orvo/addons/pool/"),
                            QStringLiteral("orvo/addons/pool/win-i386/")};
        for (const QString &entry : entries)
            left.append(QStringLiteral("orvo/addons/pool/win-i386/") + entry);
        return left;
    };
    // Without a pool there is nothing to clean, so the result is false and home holds nothing.
    QTest::newRow("no pool") << Tree() << false << QStringList();
    // The lumo_, klumoaccountsdk_, orvocloudsvrimp_ and krpt_ folders go whatever they hold, the
    // empty krpt_4 included; other_5 and the plain file lumo.txt stay.
    QTest::newRow("plug-in folders go, others stay")
        << Tree{{QStringLiteral("lumo_1/run.ini"), kRunIni},
                {QStringLiteral("lumo_1/sub/deeper/file.dll"), "x"},
                {QStringLiteral("klumoaccountsdk_2") + kLoginPagePath, kLoginPage},
                {QStringLiteral("orvocloudsvrimp_3/a.dll"), "x"},
                {QStringLiteral("krpt_4/"), QByteArray()},
                {QStringLiteral("other_5/keep.txt"), "x"},
                {QStringLiteral("lumo.txt"), "x"}}
        << true
        << poolWith({QStringLiteral("lumo.txt"), QStringLiteral("other_5/"),
                     QStringLiteral("other_5/keep.txt")});
    // The hidden file is kept, so sub and lumo_1 above it stay while run.ini goes, and the result
    // is still true.
    QTest::newRow("hidden files stay")
        << Tree{{QStringLiteral("lumo_1/run.ini"), kRunIni},
                {QStringLiteral("lumo_1/sub/.hidden"), "x"}}
        << true
        << poolWith({QStringLiteral("lumo_1/"), QStringLiteral("lumo_1/sub/"),
                     QStringLiteral("lumo_1/sub/.hidden")});
    // Once the pool is empty it goes with win-i386's parents up to home; the empty listing also
    // holds when home itself is gone.
    QTest::newRow("pool left empty goes with its empty parents")
        << Tree{{QStringLiteral("lumo_1/run.ini"), kRunIni},
                {QStringLiteral("krpt_2/a/b/c.dat"), "x"}}
        << true << QStringList();
}

void TestPlugin::cleanPluginFolders()
{
    QFETCH(Tree, tree);
    QFETCH(bool, cleaned);
    QFETCH(QStringList, left);

    QVERIFY(makeTree(pool(), tree));
    QCOMPARE(pluginfolders::cleanPluginFolders(pool()), cleaned);
    QCOMPARE(listTree(home()), left);
    // The removal of empty parents stops at the first folder that is not empty.
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("sentinel"))));
}

// Links inside a plug-in folder, and a plug-in folder that is itself a link, lead to precious
// files outside the pool: the clean-up removes the links and leaves every precious file.
void TestPlugin::linksAreRemovedNeverFollowed()
{
    // Beside home, outside the pool; its own lumo_9 folder would be removed if the clean-up
    // followed a link into it.
    const QString precious = m_dir->filePath(QStringLiteral("precious"));
    const Tree preciousFiles = {{QStringLiteral("thesis.doc"), "years of work"},
                                {QStringLiteral("photos/1.jpg"), "a picture"},
                                {QStringLiteral("lumo_9/run.ini"), kRunIni}};
    QVERIFY(makeTree(precious, preciousFiles));
    QVERIFY(makeTree(pool(), {{QStringLiteral("lumo_1/run.ini"), "enciphered"}}));
    // Links inside lumo_1 to a folder and a file, then two plug-in folders that are themselves
    // links, to precious and to its photos folder.
    QVERIFY(QFile::link(precious, pool() + QStringLiteral("/lumo_1/folder link")));
    QVERIFY(QFile::link(precious + QStringLiteral("/thesis.doc"),
                        pool() + QStringLiteral("/lumo_1/file link")));
    QVERIFY(QFile::link(precious, pool() + QStringLiteral("/krpt_linked")));
    QVERIFY(QFile::link(precious + QStringLiteral("/photos"),
                        pool() + QStringLiteral("/klumoaccountsdk_linked")));
    const QStringList before = listTree(precious);

    KPluginDiagnosis::Options options;
    options.pool = pool();
    KPluginDiagnosis diagnosis(options);
    diagnosis.runDetect();
    // lumo_1's enciphered run.ini is what calls for the reset.
    QCOMPARE(diagnosis.lastProblem(), PluginProblem_LumoRunIniEncrypted);
    diagnosis.runRepair();
    QCOMPARE(diagnosis.lastRepair(), PluginMethod_ResetPluginDir);

    QCOMPARE(listTree(precious), before);
    // 13 is the length of "years of work": the linked file kept its content, not just its name.
    QCOMPARE(QFile(precious + QStringLiteral("/thesis.doc")).size(), qint64(13));
    // Every pool entry was a plug-in folder or a link, so the pool empties and its parents are
    // removed up to and including home.
    QVERIFY(!QFileInfo::exists(home()));
}

void TestPlugin::removeFolderTree()
{
    // An empty path gives false, while a missing path gives true, counting as already removed.
    QVERIFY(!pluginfolders::removeFolderTree(QString()));
    QVERIFY(pluginfolders::removeFolderTree(pool() + QStringLiteral("/missing")));

    // A hidden entry keeps the folder, and the answer says so.
    QVERIFY(makeTree(pool(), {{QStringLiteral("lumo_1/.settings"), "x"},
                              {QStringLiteral("lumo_1/run.ini"), kRunIni}}));
    // False because the hidden entry keeps lumo_1; run.ini is removed all the same, as the listing
    // shows.
    QVERIFY(!pluginfolders::removeFolderTree(pool() + QStringLiteral("/lumo_1")));
    QCOMPARE(listTree(pool()),
             (QStringList{QStringLiteral("lumo_1/"), QStringLiteral("lumo_1/.settings")}));

    // A link handed in is removed as a link.
    const QString target = m_dir->filePath(QStringLiteral("target"));
    QVERIFY(makeTree(target, {{QStringLiteral("kept.txt"), "x"}}));
    const QString link = pool() + QStringLiteral("/lumo_link");
    QVERIFY(QFile::link(target, link));
    // The link is removed and the result is true, while the file in the folder it pointed to
    // remains.
    QVERIFY(pluginfolders::removeFolderTree(link));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(target + QStringLiteral("/kept.txt")));
}

void TestPlugin::repair_data()
{
    QTest::addColumn<Tree>("tree");
    QTest::addColumn<bool>("poolGoneBeforeRepair");
    QTest::addColumn<KRepairType>("repair");

    const Tree damaged = {{QStringLiteral("lumo_1/run.ini"), "enciphered"}};
    // Sound run.ini, so detection finds nothing and repair chooses no method.
    QTest::newRow("nothing found")
        << Tree{{QStringLiteral("lumo_1/run.ini"), kRunIni}} << false << NoMethod;
    QTest::newRow("damaged run.ini") << damaged << false << PluginMethod_ResetPluginDir;
    QTest::newRow("damaged login page")
        << Tree{{QStringLiteral("klumoaccountsdk_1") + kLoginPagePath, "enciphered"}} << false
        << PluginMethod_ResetPluginDir;
    // The pool is removed between runDetect and runRepair, so there is nothing left to reset and
    // the contact-service kind is expected.
    QTest::newRow("pool gone before the repair")
        << damaged << true << CertificateProblem_ContactCustomerService;
}

void TestPlugin::repair()
{
    QFETCH(Tree, tree);
    QFETCH(bool, poolGoneBeforeRepair);
    QFETCH(KRepairType, repair);

    QVERIFY(makeTree(pool(), tree));
    KPluginDiagnosis::Options options;
    options.pool = pool();
    KPluginDiagnosis diagnosis(options);
    diagnosis.runDetect();
    if (poolGoneBeforeRepair)
        QVERIFY(QDir(pool()).removeRecursively());
    diagnosis.runRepair();
    QCOMPARE(diagnosis.lastRepair(), repair);
    // A reset removes the pool folder itself, not just its contents.
    if (repair == PluginMethod_ResetPluginDir)
        QVERIFY(!QFileInfo::exists(pool()));
}

// Starts a QCoreApplication, since these tests need no GUI.
QTEST_GUILESS_MAIN(TestPlugin)
#include "test_plugin.moc"
