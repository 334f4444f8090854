#include <cstdlib>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/registrystore.h"
#include "tests/common/temporarystores.h"

namespace registry = platform::registry;
using registry::Root;
using registry::Value;

Q_DECLARE_METATYPE(Value)

namespace {

const char kConcurrencyKey[] = "Software\\Quenlow\\Concurrency";
const int kWriters = 4;
const int kWritesPerWriter = 60;

std::string valueName(int writer, int index)
{
    return "writer" + std::to_string(writer) + "_" + std::to_string(index);
}

std::uint32_t writtenNumber(int writer, int index)
{
    return static_cast<std::uint32_t>(writer * 1000 + index);
}

// A writer process of the concurrency test: many separate read-modify-write cycles.
int runWriter(int writer)
{
    for (int i = 0; i < kWritesPerWriter; ++i) {
        if (!registry::writeValue(Root::HKCU, kConcurrencyKey, valueName(writer, i),
                                  writtenNumber(writer, i)))
            return 1;
    }
    return 0;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestRegistryStore final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void namesIgnoreCaseAndKeepFirstSpelling();
    void deletesValuesAndWholeKeys();
    void listsKeysValuesAndTrees();
    void appliesChangesInOrder();
    void transactionReadsItsOwnChangesAndKeepsThemOnlyWhenAsked();
    void rootsAreSeparateAndFollowTheEnvironment();
    void unparsableHiveIsLeftUntouched_data();
    void unparsableHiveIsLeftUntouched();
    void concurrentWriterProcessesLoseNothing();

private:
    std::unique_ptr<TemporaryStores> m_stores;
};

void TestRegistryStore::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
}

void TestRegistryStore::valuesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Value>("value");

    QTest::newRow("dword zero") << QByteArray("Zero") << Value(0u);
    QTest::newRow("dword max") << QByteArray("Max") << Value(0xffffffffu);
    QTest::newRow("empty text") << QByteArray("Empty") << Value(std::string());
    QTest::newRow("utf-8") << QByteArray("Text") << Value(std::string("Grüße 日本 🙂"));
    QTest::newRow("line breaks and tab")
        << QByteArray("Lines") << Value(std::string("a\nb\r\n\tc\n"));
    QTest::newRow("hive syntax in text")
        << QByteArray("Syntax") << Value(std::string("[k]\nx=sz:%41 \\ \"q\" = ;"));
    QTest::newRow("control bytes") << QByteArray("Bytes") << Value(std::string("\x01\x1f\x7f", 3));
    QTest::newRow("text that looks like a dword")
        << QByteArray("Typed") << Value(std::string("dword:5"));
    QTest::newRow("hive syntax in name") << QByteArray("[a]=b%41\n") << Value(1u);
    QTest::newRow("default value (empty name)") << QByteArray() << Value(std::string("default"));
}

void TestRegistryStore::valuesRoundTrip()
{
    QFETCH(QByteArray, name);
    QFETCH(Value, value);
    const std::string key = "Software\\Quenlow\\RoundTrip";

    QVERIFY(registry::writeValue(Root::HKCU, key, name.toStdString(), value));
    QVERIFY(registry::readValue(Root::HKCU, key, name.toStdString()) == value);
    QVERIFY(registry::valueNames(Root::HKCU, key) == std::vector<std::string>{name.toStdString()});

    // A second value written after it goes through a full parse and rewrite of the hive.
    QVERIFY(registry::writeValue(Root::HKCU, key, "after", 7u));
    QVERIFY(registry::readValue(Root::HKCU, key, name.toStdString()) == value);
}

void TestRegistryStore::namesIgnoreCaseAndKeepFirstSpelling()
{
    QVERIFY(registry::writeValue(Root::HKCU, "Software\\Quenlow\\Office\\6.0\\Common",
                                 "InstallRoot", std::string("C:\\one")));
    QVERIFY(registry::writeValue(Root::HKCU, "SOFTWARE\\quenlow\\OFFICE\\6.0\\common",
                                 "INSTALLROOT", std::string("D:\\two")));

    QVERIFY(registry::keyExists(Root::HKCU, "software\\QUENLOW\\office"));
    QVERIFY(registry::readValue(Root::HKCU, "Software\\Quenlow\\Office\\6.0\\Common",
                                "installroot") == Value(std::string("D:\\two")));
    QVERIFY(registry::subKeys(Root::HKCU, "software") == std::vector<std::string>{"Quenlow"});
    QVERIFY(registry::valueNames(Root::HKCU, "software\\quenlow\\office\\6.0\\COMMON") ==
            std::vector<std::string>{"InstallRoot"});
    QVERIFY(
        registry::deleteValue(Root::HKCU, "SOFTWARE\\QUENLOW\\OFFICE\\6.0\\COMMON", "installROOT"));
    QVERIFY(
        !registry::readValue(Root::HKCU, "Software\\Quenlow\\Office\\6.0\\Common", "InstallRoot"));
}

void TestRegistryStore::deletesValuesAndWholeKeys()
{
    QVERIFY(registry::writeValue(Root::HKCU, "a\\b", "v1", 1u));
    QVERIFY(registry::writeValue(Root::HKCU, "a\\b\\c", "v2", 2u));
    QVERIFY(registry::writeValue(Root::HKCU, "a\\d", "v3", 3u));

    QVERIFY(registry::deleteValue(Root::HKCU, "a\\b", "v1"));
    QVERIFY(!registry::deleteValue(Root::HKCU, "a\\b", "v1"));
    QVERIFY(!registry::readValue(Root::HKCU, "a\\b", "v1"));
    QVERIFY(registry::keyExists(Root::HKCU, "a\\b")); // a key outlives its last value

    QVERIFY(registry::deleteKey(Root::HKCU, "A\\B"));
    QVERIFY(!registry::deleteKey(Root::HKCU, "a\\b"));
    QVERIFY(!registry::keyExists(Root::HKCU, "a\\b"));
    QVERIFY(!registry::keyExists(Root::HKCU, "a\\b\\c"));
    QVERIFY(!registry::readValue(Root::HKCU, "a\\b\\c", "v2"));
    QVERIFY(registry::readValue(Root::HKCU, "a\\d", "v3") == Value(3u));

    QVERIFY(registry::deleteKey(Root::HKCU, std::string())); // the root stays, emptied
    QVERIFY(registry::subKeys(Root::HKCU, std::string()).empty());
}

void TestRegistryStore::listsKeysValuesAndTrees()
{
    QVERIFY(registry::writeValue(Root::HKCU, "top\\gamma", "z", 1u));
    QVERIFY(registry::writeValue(Root::HKCU, "top\\Beta\\deep", "y", std::string("why")));
    QVERIFY(registry::writeValue(Root::HKCU, "top", "B", 2u));
    QVERIFY(registry::writeValue(Root::HKCU, "top", "a", 3u));
    QVERIFY(registry::createKey(Root::HKCU, "top\\alpha"));

    QVERIFY(registry::subKeys(Root::HKCU, "top") ==
            (std::vector<std::string>{"alpha", "Beta", "gamma"}));
    QVERIFY(registry::valueNames(Root::HKCU, "top") == (std::vector<std::string>{"a", "B"}));
    QVERIFY(registry::keyExists(Root::HKCU, "top\\alpha")); // an empty key is kept
    QVERIFY(registry::subKeys(Root::HKCU, "missing").empty());
    QVERIFY(registry::valueNames(Root::HKCU, "missing").empty());

    const auto tree = registry::readTree(Root::HKCU, "TOP");
    QVERIFY(tree);
    QCOMPARE(tree->size(), std::size_t(4));
    QCOMPARE((*tree)[0].subKey, std::string());
    QCOMPARE((*tree)[0].name, std::string("a"));
    QCOMPARE((*tree)[2].subKey, std::string("Beta\\deep"));
    QVERIFY((*tree)[2].value == Value(std::string("why")));
    QCOMPARE((*tree)[3].subKey, std::string("gamma"));

    const auto missing = registry::readTree(Root::HKCU, "missing");
    QVERIFY(missing && missing->empty());
}

void TestRegistryStore::appliesChangesInOrder()
{
    using Kind = registry::Change::Kind;
    QVERIFY(registry::writeValue(Root::HKCU, "k\\old", "gone", 1u));
    QVERIFY(registry::writeValue(Root::HKCU, "k", "drop", 1u));

    const std::vector<registry::Change> changes = {
        {Kind::SetValue, "k\\old\\new", "first", 1u},
        {Kind::DeleteKey, "K\\OLD", {}, {}},
        {Kind::SetValue, "k\\old", "second", std::string("2")},
        {Kind::DeleteValue, "k", "DROP", {}},
        {Kind::CreateKey, "k\\empty", {}, {}},
    };
    QVERIFY(registry::applyChanges(Root::HKCU, changes));

    QVERIFY(!registry::readValue(Root::HKCU, "k\\old", "gone"));
    QVERIFY(!registry::keyExists(Root::HKCU, "k\\old\\new"));
    QVERIFY(registry::readValue(Root::HKCU, "k\\old", "second") == Value(std::string("2")));
    QVERIFY(!registry::readValue(Root::HKCU, "k", "drop"));
    QVERIFY(registry::keyExists(Root::HKCU, "k\\empty"));
}

void TestRegistryStore::transactionReadsItsOwnChangesAndKeepsThemOnlyWhenAsked()
{
    using Kind = registry::Change::Kind;
    QVERIFY(registry::writeValue(Root::HKCU, "t\\Sub\\deep", "kept", 1u));
    const QString hive = QString::fromStdString(registry::storeLocation(Root::HKCU));
    const QByteArray before = readBytes(hive);

    const auto edit = [](registry::Draft &draft) {
        draft.apply({Kind::SetValue, "T\\new", "v", std::string("x")});
        draft.apply({Kind::DeleteKey, "t\\sub\\DEEP", {}, {}});
        QVERIFY(draft.value("t\\NEW", "V") == Value(std::string("x")));
        QVERIFY(!draft.hasKey("t\\sub\\deep"));
        QVERIFY(draft.keys("t") == (std::vector<std::string>{"", "new", "Sub"}));
        QCOMPARE(draft.values("t").size(), std::size_t(1));
        QVERIFY(draft.keys("missing").empty());
    };
    QVERIFY(!registry::transact(Root::HKCU, [&](registry::Draft &draft) {
        edit(draft);
        return false;
    }));
    QCOMPARE(readBytes(hive), before);

    QVERIFY(registry::transact(Root::HKCU, [&](registry::Draft &draft) {
        edit(draft);
        return true;
    }));
    QVERIFY(registry::readValue(Root::HKCU, "t\\new", "v") == Value(std::string("x")));
    QVERIFY(!registry::keyExists(Root::HKCU, "t\\Sub\\deep"));
}

void TestRegistryStore::rootsAreSeparateAndFollowTheEnvironment()
{
    const Root roots[] = {Root::HKCU, Root::HKLM, Root::HKU, Root::HKCR, Root::HKCC};
    for (std::uint32_t i = 0; i < 5; ++i)
        QVERIFY(registry::writeValue(roots[i], "Software\\Same", "Which", i));
    for (std::uint32_t i = 0; i < 5; ++i)
        QVERIFY(registry::readValue(roots[i], "Software\\Same", "Which") == Value(i));

    const QString user = QString::fromStdString(registry::storeLocation(Root::HKCU));
    const QString machine = QString::fromStdString(registry::storeLocation(Root::HKLM));
    QCOMPARE(user, m_stores->path(QStringLiteral("config/Quenlow/registry/HKCU.hive")));
    QCOMPARE(machine, m_stores->path(QStringLiteral("machine/registry/HKLM.hive")));
    QVERIFY(QFileInfo::exists(user) && QFileInfo::exists(machine));
    const QFile::Permissions groupAndOthers(0x0077);
    QVERIFY(!(QFileInfo(QFileInfo(user).path()).permissions() & groupAndOthers));

    QTemporaryDir other;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
    QVERIFY(!registry::readValue(Root::HKCU, "Software\\Same", "Which"));
    QVERIFY(registry::readValue(Root::HKLM, "Software\\Same", "Which") == Value(1u));
}

void TestRegistryStore::unparsableHiveIsLeftUntouched_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray header("nimbrel-registry-hive 1\n");

    QTest::newRow("foreign text") << QByteArray("hello\nworld\n");
    QTest::newRow("newer format") << QByteArray("nimbrel-registry-hive 2\n[a]\nx=dword:1\n");
    QTest::newRow("broken escape") << header + "[a]\nx=sz:50%G1\n";
    QTest::newRow("dword too large") << header + "[a]\nx=dword:4294967296\n";
    QTest::newRow("unknown type") << header + "[a]\nx=qword:1\n";
    QTest::newRow("value before any key") << header + "x=sz:1\n";
    QTest::newRow("unterminated key line") << header + "[a\nx=sz:1\n";
}

void TestRegistryStore::unparsableHiveIsLeftUntouched()
{
    QFETCH(QByteArray, content);
    const QString path = QString::fromStdString(registry::storeLocation(Root::HKCU));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    QVERIFY(!registry::writeValue(Root::HKCU, "a", "y", 1u));
    QVERIFY(!registry::createKey(Root::HKCU, "b"));
    QVERIFY(!registry::deleteKey(Root::HKCU, "a"));
    QVERIFY(
        !registry::applyChanges(Root::HKCU, {{registry::Change::Kind::DeleteValue, "a", "x", {}}}));
    QVERIFY(!registry::readValue(Root::HKCU, "a", "x"));
    QVERIFY(!registry::readTree(Root::HKCU, std::string()));
    QVERIFY(!registry::keyExists(Root::HKCU, "a"));
    QCOMPARE(readBytes(path), content);
}

void TestRegistryStore::concurrentWriterProcessesLoseNothing()
{
    std::vector<std::unique_ptr<QProcess>> writers;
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
// of the concurrency test.
int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(std::atoi(argv[2]));
    QCoreApplication app(argc, argv);
    TestRegistryStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_registrystore.moc"
