/*
 * Tests the file-backed registry store on its own. It checks where each root keeps its hive file,
 * what happens to damaged hives (they are renamed aside and the root starts empty), the limits on
 * key depth and name length, cleanup of leftover temporary files, writing through a symbolic link,
 * and concurrent writer processes. init makes a fresh TemporaryStores before each test function,
 * so every test starts from empty stores that storeLocation resolves into. The same binary also
 * serves as the helper processes: main checks for "--writer" or "--reader" before anything else
 * and runs runWriter or runReader in place of the tests.
 */
#include <cstdlib>
#include <memory>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "platform/registrystore.h"
#include "tests/common/temporarystores.h"

namespace registry = platform::registry;
using registry::Root;
using registry::Value;

namespace {

// The writer processes and the checking test must name the same key, so it is shared here.
const char kConcurrencyKey[] = "Software\\Quenlow\\Concurrency";
// 4 writers × 60 writes each = 240 distinct values that the test expects to find at the end.
const int kWriters = 4;
const int kWritesPerWriter = 60;

std::string valueName(int writer, int index)
{
    return "writer" + std::to_string(writer) + "_" + std::to_string(index);
}

// For example, writer 2, index 7 gives 2007; every index stays below 1000, so no two writes
// produce the same number.
std::uint32_t writtenNumber(int writer, int index)
{
    return static_cast<std::uint32_t>(writer * 1000 + index);
}

// A writer process of the concurrency test: many separate read-modify-write cycles.
int runWriter(int writer)
{
    // Each writeValue is a separate call on the store, so if a write did not re-read what other
    // processes had stored, the count checked at the end would come up short.
    for (int i = 0; i < kWritesPerWriter; ++i) {
        if (!registry::writeValue(Root::HKCU, kConcurrencyKey, valueName(writer, i),
                                  writtenNumber(writer, i)))
            return 1;
    }
    return 0;
}

// The reader process of the damage report test: reads the damaged hive, then again.
int runReader()
{
    // The second read goes back to the store after the first has found the damage; the damage test
    // expects only one line on stderr across both reads.
    const bool first = registry::readTree(Root::HKCU, std::string()).has_value();
    const bool second = registry::readTree(Root::HKCU, std::string()).has_value();
    return first && second ? 0 : 1;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A read failure returns a marker rather than an empty array, so that it cannot match the
    // "empty file" row's expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Succeeds only when every byte was written, not merely when the file opened.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// k\k\...\k: a key path `levels` deep.
QByteArray keyPath(int levels)
{
    // For example, levels = 3 gives "k\k\k": one "k", then a "\k" for each further level.
    QByteArray path = "k";
    path.reserve(levels * 2);
    for (int i = 1; i < levels; ++i)
        path += "\\k";
    return path;
}

} // namespace

// The file-backed store's own behaviour: its hive files, their roots, damaged files and
// concurrent writers. What every backend answers alike is in backend/backend_registrystore.cpp.
class TestRegistryStore final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rootsAreSeparateAndFollowTheEnvironment();
    void damagedHiveIsKeptAsideAndStartsEmpty_data();
    void damagedHiveIsKeptAsideAndStartsEmpty();
    void cutOrChangedHiveIsDamaged_data();
    void cutOrChangedHiveIsDamaged();
    void firstFormatHiveStillReads();
    void damageIsReportedOnce();
    void keysBeyondTheLimitsAreRefused_data();
    void keysBeyondTheLimitsAreRefused();
    void staleTemporaryFilesAreRemoved();
    void symbolicLinkHiveIsWrittenThrough_data();
    void symbolicLinkHiveIsWrittenThrough();
    void concurrentWriterProcessesLoseNothing();

private:
    QString hivePath() const;
    QStringList keptHivePaths() const;
    // The kept copies with their time stamps replaced by "*".
    QStringList keptHives() const;

    // Replaced in init, so the previous test's stores are destroyed before the next test starts.
    std::unique_ptr<TemporaryStores> m_stores;
};

QString TestRegistryStore::hivePath() const
{
    return QString::fromStdString(registry::storeLocation(Root::HKCU));
}

QStringList TestRegistryStore::keptHivePaths() const
{
    const QFileInfo hive(hivePath());
    QStringList paths;
    for (const QString &name :
         hive.dir().entryList({hive.fileName() + QStringLiteral(".damaged-*")}, QDir::Files))
        paths << hive.dir().filePath(name);
    return paths;
}

QStringList TestRegistryStore::keptHives() const
{
    // Matches ".damaged-" followed by eight digits, a 'T', six digits and a 'Z', with an optional
    // "-<digits>" suffix. Replacing the whole stamp with "*" lets the tests compare names without
    // knowing the time of the damage.
    static const QRegularExpression stamp(QStringLiteral("\\.damaged-\\d{8}T\\d{6}Z(-\\d+)?$"));
    QStringList names = keptHivePaths();
    names.replaceInStrings(stamp, QStringLiteral(".damaged-*"));
    return names;
}

void TestRegistryStore::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
}

void TestRegistryStore::rootsAreSeparateAndFollowTheEnvironment()
{
    const Root roots[] = {Root::HKCU, Root::HKLM, Root::HKU, Root::HKCR, Root::HKCC};
    // Each root stores its own index, 0 to 4, under the same key and name. Reading back each index
    // shows that no two roots share one file.
    for (std::uint32_t i = 0; i < 5; ++i)
        QVERIFY(registry::writeValue(roots[i], "Software\\Same", "Which", i));
    for (std::uint32_t i = 0; i < 5; ++i)
        QVERIFY(registry::readValue(roots[i], "Software\\Same", "Which") == Value(i));

    const QString user = QString::fromStdString(registry::storeLocation(Root::HKCU));
    const QString machine = QString::fromStdString(registry::storeLocation(Root::HKLM));
    QCOMPARE(user, m_stores->path(QStringLiteral("config/Quenlow/registry/HKCU.hive")));
    QCOMPARE(machine, m_stores->path(QStringLiteral("machine/registry/HKLM.hive")));
    QVERIFY(QFileInfo::exists(user) && QFileInfo::exists(machine));
    // In QFile::Permissions, 0x0077 covers every read, write and execute bit for group and others;
    // the user's registry folder must have none of them.
    const QFile::Permissions groupAndOthers(0x0077);
    QVERIFY(!(QFileInfo(QFileInfo(user).path()).permissions() & groupAndOthers));

    QTemporaryDir other;
    // HKCU follows XDG_CONFIG_HOME, so pointing it at a fresh folder gives an empty user hive,
    // while HKLM still holds 1, the index it was given above.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
    QVERIFY(!registry::readValue(Root::HKCU, "Software\\Same", "Which"));
    QVERIFY(registry::readValue(Root::HKLM, "Software\\Same", "Which") == Value(1u));
}

void TestRegistryStore::damagedHiveIsKeptAsideAndStartsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    // The header of the first format, which has no end line, so the rows built on it fail only
    // through their own content.
    const QByteArray firstFormat("nimbrel-registry-hive 1\n");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("foreign text") << QByteArray("hello\nworld\n");
    QTest::newRow("unknown format") << QByteArray("nimbrel-registry-hive 3\n[a]\nx=dword:1\n");
    // A second-format hive with no "#end" line counts as cut short and is treated as damaged.
    QTest::newRow("no end line") << QByteArray("nimbrel-registry-hive 2\n[a]\nx=dword:1\n");
    QTest::newRow("broken escape") << firstFormat + "[a]\nx=sz:50%G1\n";
    // 4294967296 is 2^32, one more than a dword can hold.
    QTest::newRow("dword too large") << firstFormat + "[a]\nx=dword:4294967296\n";
    QTest::newRow("unknown type") << firstFormat + "[a]\nx=qword:1\n";
    QTest::newRow("value before any key") << firstFormat + "x=sz:1\n";
    QTest::newRow("unterminated key line") << firstFormat + "[a\nx=sz:1\n";
    // 256 characters is one more than the name limit that keysBeyondTheLimitsAreRefused accepts
    // (255).
    QTest::newRow("key name of 256 characters")
        << firstFormat + "[a\\" + QByteArray(256, 'n') + "]\nx=sz:1\n";
    // One level deeper than the 512 accepted by keysBeyondTheLimitsAreRefused.
    QTest::newRow("key 513 levels deep") << firstFormat + "[" + keyPath(513) + "]\nx=sz:1\n";
    // Deep enough for any recursive walk of the tree to overflow the stack.
    QTest::newRow("key 400,000 levels deep") << firstFormat + "[" + keyPath(400000) + "]\nx=sz:1\n";
}

void TestRegistryStore::damagedHiveIsKeptAsideAndStartsEmpty()
{
    QFETCH(QByteArray, content);
    const QString hive = hivePath();
    QVERIFY(QDir().mkpath(QFileInfo(hive).path()));
    QVERIFY(writeBytes(hive, content));

    // Reading the root of a damaged hive succeeds and gives an empty tree; the content below shows
    // the file was moved aside, not deleted.
    const auto tree = registry::readTree(Root::HKCU, std::string());
    QVERIFY(tree && tree->empty());
    // Exactly one kept copy is expected, and its bytes must be identical to what was written.
    QCOMPARE(keptHives(), QStringList{hive + QStringLiteral(".damaged-*")});
    QCOMPARE(readBytes(keptHivePaths().value(0)), content);
    // The original name is freed, so the next write starts a new hive instead of merging into the
    // damaged one.
    QVERIFY(!QFileInfo::exists(hive));

    QVERIFY(registry::writeValue(Root::HKCU, "a", "x", 2u));
    QVERIFY(registry::readValue(Root::HKCU, "a", "x") == Value(2u));
    // Writing the new hive must leave the kept copy as it was.
    QCOMPARE(readBytes(keptHivePaths().value(0)), content);
}

void TestRegistryStore::cutOrChangedHiveIsDamaged_data()
{
    // The first `from` becomes `to`; with `cut`, everything after it goes too. An empty `from`
    // appends `to`.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<bool>("cut");

    QTest::newRow("cut inside a value") << QByteArray("hello\n") << QByteArray("hell") << true;
    QTest::newRow("cut before the end line") << QByteArray("#end ") << QByteArray() << true;
    QTest::newRow("end line cut short") << QByteArray("#end ") << QByteArray("#end 12") << true;
    QTest::newRow("a letter changed") << QByteArray("hello") << QByteArray("jello") << false;
    QTest::newRow("a line added after the end") << QByteArray() << QByteArray("[b]\n") << false;
}

// A hive written by the store and then damaged from outside is never taken for a whole one:
// each damaged file is kept under a name of its own.
void TestRegistryStore::cutOrChangedHiveIsDamaged()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(bool, cut);
    const QString hive = hivePath();

    QList<QByteArray> damaged;
    // Two rounds: the second damages a freshly written hive, so it checks that a second kept copy
    // gets a name of its own rather than overwriting the first.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(registry::writeValue(Root::HKCU, "k", "n1", std::string("hello")));
        QVERIFY(registry::writeValue(Root::HKCU, "k", "n2", std::string("world")));
        const QByteArray whole = readBytes(hive);
        // For example, with from "hello\n", to "hell" and cut, everything from the first "hello\n"
        // onward becomes "hell". An empty `from` sets the position to the end, so `to` is
        // appended.
        const int at = from.isEmpty() ? whole.size() : whole.indexOf(from);
        QVERIFY(at >= 0);
        const QByteArray bytes =
            whole.left(at) + to + (cut ? QByteArray() : whole.mid(at + from.size()));
        QVERIFY(writeBytes(hive, bytes));
        damaged << bytes;

        // Both values are written before the damage, so neither may come back from a hive whose
        // damage lies in only one place.
        QVERIFY(!registry::readValue(Root::HKCU, "k", "n1"));
        QVERIFY(!registry::readValue(Root::HKCU, "k", "n2"));
    }
    const QStringList kept = keptHivePaths();
    QCOMPARE(kept.size(), 2);
    // Compared as sets, because the listing gives no fixed order for the two kept names.
    QCOMPARE(QSet<QByteArray>({readBytes(kept[0]), readBytes(kept[1])}),
             QSet<QByteArray>({damaged[0], damaged[1]}));
}

// Hives written before the end line existed still read, and the next write brings them up to
// date.
void TestRegistryStore::firstFormatHiveStillReads()
{
    const QString hive = hivePath();
    QVERIFY(QDir().mkpath(QFileInfo(hive).path()));
    // "%0A" is the escaped newline, so the stored text holds two lines; the empty last key has no
    // values at all.
    QVERIFY(writeBytes(hive, "nimbrel-registry-hive 1\n"
                             "[Software\\Quenlow]\n"
                             "Name=sz:two%0Alines\n"
                             "Count=dword:42\n"
                             "[Software\\Quenlow\\Empty]\n"));

    // The key and name are looked up in a different case from how they were stored, so lookups
    // ignore case.
    QVERIFY(registry::readValue(Root::HKCU, "software\\quenlow", "name") ==
            Value(std::string("two\nlines")));
    QVERIFY(registry::readValue(Root::HKCU, "Software\\Quenlow", "Count") == Value(42u));
    QVERIFY(registry::writeValue(Root::HKCU, "Software\\Quenlow", "New", 1u));

    const QByteArray rewritten = readBytes(hive);
    // The first write after reading rewrites the whole hive in the second format, with its end
    // line.
    QVERIFY(rewritten.startsWith("nimbrel-registry-hive 2\n"));
    QVERIFY(rewritten.contains("\n#end "));
    // A key with no values survives the rewrite.
    QVERIFY(registry::keyExists(Root::HKCU, "Software\\Quenlow\\Empty"));
    QVERIFY(registry::readValue(Root::HKCU, "Software\\Quenlow", "Count") == Value(42u));
    // An older-format hive is read as it is, not kept aside as damaged.
    QVERIFY(keptHives().isEmpty());
}

// The damage is reported on standard error once, not at every read.
void TestRegistryStore::damageIsReportedOnce()
{
    const QString hive = hivePath();
    QVERIFY(QDir().mkpath(QFileInfo(hive).path()));
    // A second-format hive without its end line, so the reader child finds it damaged.
    QVERIFY(writeBytes(hive, "nimbrel-registry-hive 2\n[a]\n"));

    QProcess reader;
    // The reader runs in its own process so that its stderr holds nothing but the store's report.
    reader.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--reader")});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    // Trimmed first, so a trailing newline does not show up as an empty second line.
    const QList<QByteArray> lines = reader.readAllStandardError().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains("is damaged") && lines[0].contains(QFile::encodeName(hive)),
             lines[0].constData());
}

void TestRegistryStore::keysBeyondTheLimitsAreRefused_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("512 levels") << keyPath(512) << true;
    QTest::newRow("513 levels") << keyPath(513) << false;
    QTest::newRow("name of 255 characters") << "a\\" + QByteArray(255, 'n') << true;
    QTest::newRow("name of 256 characters") << "a\\" + QByteArray(256, 'n') << false;
    // é is one UTF-16 unit but two UTF-8 bytes: this key is 510 bytes yet 255 characters, and it
    // must be accepted.
    QTest::newRow("255 two-byte characters") << QString(255, QChar(0xE9)).toUtf8() << true;
    // Outside the basic plane a character takes two UTF-16 units, as Windows counts.
    QTest::newRow("128 characters beyond the basic plane")
        << QString::fromUtf8("\xF0\x9F\x99\x82").repeated(128).toUtf8() << false;
}

void TestRegistryStore::keysBeyondTheLimitsAreRefused()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, accepted);
    const std::string path = key.toStdString();
    using Kind = registry::Change::Kind;

    // All four ways of writing must give the same verdict for the same key.
    QCOMPARE(registry::writeValue(Root::HKCU, path, "v", 1u), accepted);
    QCOMPARE(registry::createKey(Root::HKCU, path), accepted);
    // The batch pairs a valid change with the path under test, and "fine" exists only if the whole
    // batch was taken, so a refusal leaves nothing behind.
    QCOMPARE(registry::applyChanges(
                 Root::HKCU, {{Kind::SetValue, "fine", "v", 1u}, {Kind::SetValue, path, "w", 2u}}),
             accepted);
    // The same all-or-nothing check through a draft: "drafted" exists only when the whole
    // transaction was accepted.
    QCOMPARE(registry::transact(Root::HKCU,
                                [&](registry::Draft &draft) {
                                    draft.apply({Kind::CreateKey, "drafted", {}, {}});
                                    draft.apply({Kind::SetValue, path, "d", 3u});
                                    return true;
                                }),
             accepted);
    QCOMPARE(registry::keyExists(Root::HKCU, path), accepted);
    QCOMPARE(registry::keyExists(Root::HKCU, "fine"), accepted);
    QCOMPARE(registry::keyExists(Root::HKCU, "drafted"), accepted);
    // What was stored reads back after a fresh parse of the whole hive.
    if (accepted)
        QVERIFY(registry::readValue(Root::HKCU, path, "w") == Value(2u));
    QVERIFY(keptHives().isEmpty());
}

// A writer killed between making its temporary copy and renaming it leaves the copy behind;
// the next writer clears such copies away.
void TestRegistryStore::staleTemporaryFilesAreRemoved()
{
    const QString hive = hivePath();
    const QDir folder = QFileInfo(hive).dir();
    QVERIFY(QDir().mkpath(folder.path()));
    // The stale names are the hive's name plus a dot and six letters or digits. Each bystander
    // differs in one way (a kept damaged copy, five or seven characters, a dash, another root's
    // hive) and must survive.
    const QStringList stale{QStringLiteral("HKCU.hive.AbC123"), QStringLiteral("HKCU.hive.zz9ZZ0")};
    const QStringList bystanders{
        QStringLiteral("HKCU.hive.damaged-20260101T000000Z"), QStringLiteral("HKCU.hive.AbC12"),
        QStringLiteral("HKCU.hive.AbC1234"), QStringLiteral("HKCU.hive.AbC-23"),
        QStringLiteral("HKLM.hive.AbC123")};
    for (const QString &name : stale + bystanders)
        QVERIFY(writeBytes(folder.filePath(name), "nimbrel-registry-hive 2\n"));

    QVERIFY(registry::writeValue(Root::HKCU, "a", "x", 1u));

    QStringList expected =
        bystanders + QStringList{QStringLiteral("HKCU.hive"), QStringLiteral("HKCU.hive.lock")};
    expected.sort();
    // After one write, only the bystanders, the hive itself and its lock file remain.
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name), expected);
}

void TestRegistryStore::symbolicLinkHiveIsWrittenThrough_data()
{
    QTest::addColumn<QString>("target"); // relative to the store folder
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("targetExists");

    QTest::newRow("absolute link") << QStringLiteral("elsewhere/user.hive") << false << true;
    QTest::newRow("relative link") << QStringLiteral("elsewhere/user.hive") << true << true;
    QTest::newRow("link to a file not made yet")
        << QStringLiteral("elsewhere/user.hive") << true << false;
}

void TestRegistryStore::symbolicLinkHiveIsWrittenThrough()
{
    QFETCH(QString, target);
    QFETCH(bool, relative);
    QFETCH(bool, targetExists);
    const QString hive = hivePath();
    const QString targetPath = m_stores->path(target);
    QVERIFY(QDir().mkpath(QFileInfo(hive).path()));
    QVERIFY(QDir().mkpath(QFileInfo(targetPath).path()));
    // When the target is to exist, a first write makes a hive, which is then moved to the target,
    // so "before" lives only there.
    if (targetExists)
        QVERIFY(registry::writeValue(Root::HKCU, "before", "x", 1u) &&
                QFile::rename(hive, targetPath));
    const QString linkText =
        relative ? QFileInfo(hive).dir().relativeFilePath(targetPath) : targetPath;
    QVERIFY(::symlink(QFile::encodeName(linkText).constData(),
                      QFile::encodeName(hive).constData()) == 0);

    QVERIFY(registry::writeValue(Root::HKCU, "after", "y", 2u));
    QVERIFY(registry::writeValue(Root::HKCU, "after", "z", 3u));

    // The link must still be a link after two writes, so writes go to its target and do not
    // replace the link with a regular file.
    QVERIFY(QFileInfo(hive).isSymLink());
    QCOMPARE(QFile::symLinkTarget(hive), QFileInfo(targetPath).absoluteFilePath());
    QVERIFY(readBytes(targetPath).contains("z=dword:3"));
    // The old value is there only when the target already existed before the link was made.
    QCOMPARE(registry::readValue(Root::HKCU, "before", "x").has_value(), targetExists);
    QVERIFY(registry::readValue(Root::HKCU, "after", "y") == Value(2u));
    // The temporary copies and the lock live beside the file written.
    QCOMPARE(QDir(QFileInfo(targetPath).path()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("user.hive"), QStringLiteral("user.hive.lock")}));
}

void TestRegistryStore::concurrentWriterProcessesLoseNothing()
{
    std::vector<std::unique_ptr<QProcess>> writers;
    // All writers are started before any is waited on, so that their writes overlap.
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--writer"), QString::number(w)});
    }
    for (const auto &writer : writers) {
        QVERIFY(writer->waitForFinished(120000));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }

    // 240 names are expected: one for every write of every writer, none lost and none doubled.
    QCOMPARE(registry::valueNames(Root::HKCU, kConcurrencyKey).size(),
             std::size_t(kWriters * kWritesPerWriter));
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kWritesPerWriter; ++i) {
            QVERIFY(registry::readValue(Root::HKCU, kConcurrencyKey, valueName(w, i)) ==
                    Value(writtenNumber(w, i)));
        }
    }
}

// Like QTEST_GUILESS_MAIN, except that "--writer <n>" makes this program a writer process
// of the concurrency test, and "--reader" the reader of the damage report test.
int main(int argc, char *argv[])
{
    // The helper modes are checked before QCoreApplication and QtTest start, so a child does
    // nothing but its writes or reads.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(std::atoi(argv[2]));
    if (argc == 2 && qstrcmp(argv[1], "--reader") == 0)
        return runReader();
    // Should the depth limit ever break, the crash lies hundreds of thousands of frames deep,
    // where the debugger's stack dump would take longer than the test's time limit.
    qputenv("QTEST_DISABLE_STACK_DUMP", "1");
    // From here on, the program runs the tests.
    QCoreApplication app(argc, argv);
    TestRegistryStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_registrystore.moc"
