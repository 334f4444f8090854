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

// The file-backed store's own behaviour: its hive files, their roots, damaged files and
// concurrent writers. What every backend answers alike is in backend/backend_registrystore.cpp.
class TestRegistryStore final : public QObject
{
    Q_OBJECT

private slots:
    void init();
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
