/*
 * Tests the two hardware identifiers and the disk text they are built from. The first identifier
 * comes from KHdidManager and the second from KHdid3Manager. Each manager takes its hardware
 * sources, mutex name and day from optionsFor, and returns an MD5 digest of the disk text, a '|'
 * and the adapter addresses. It keeps that digest and a day in HKCU under kCommonKey, and the
 * second identifier also writes change records under kRecordsKey. init deletes kCommonKey before
 * every test, so each test starts with nothing stored unless it calls store or storeDay itself.
 */
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <future>
#include <unistd.h>

#include "hardware/khardwaretexts.h"
#include "hardware/khdid3manager.h"
#include "hardware/khdidmanager.h"
#include "platform/registrystore.h"
#include "tests/common/fakesysfs.h"
#include "tests/common/suitesim.h"

using platform::hardware::DiskDescription;
using platform::hardware::IdentifyData;
using platform::registry::Root;

namespace {

const char kCommonKey[] = "Software\\Quenlow\\Office\\6.0\\Common";
const char kRecordsKey[] = "Software\\Quenlow\\Office\\6.0\\Common\\khdinfo";
// The day optionsFor gives a manager by default; stored days are its day of the month, 7, not a
// full date.
const QDate kToday(2024, 3, 7);

// The texts the fake layouts below stand for, written out by hand.
const QByteArray kSamsungDiskText = "SamsRVT0S3Z9NB0K            ";
// A disk with no model or firmware, only a serial: eight spaces stand for the two four-character
// fields, then "overlayblk" padded to twenty.
const QByteArray kOverlayDiskText = "        overlayblk          ";

// Lowercase hex, the form stableOnThisMachine expects: 32 digits from 0 to 9 and a to f.
QString md5(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

// Names of their own, so that no other test's reader meets these mutexes.
std::string mutexName(const char *generation)
{
    // The process id keeps the names of two test processes running at once apart.
    return std::string("hdidtest_") + generation + "_" +
           std::to_string(QCoreApplication::applicationPid());
}

// With no FakeSysfs the sources are left at their defaults, which read the real machine
// (stableOnThisMachine).
KHdidManagerBase::Options optionsFor(const FakeSysfs *sysfs, const char *generation,
                                     const QDate *today = &kToday)
{
    KHdidManagerBase::Options options;
    if (sysfs)
        options.sources = sysfs->sources();
    options.mutexName = mutexName(generation);
    // The lambda keeps only the pointer and reads the date at each call, so a test that changes
    // its QDate moves the manager to a new day; that date must outlive the manager.
    options.utcToday = [today] {
        return *today;
    };
    return options;
}

QString stored(const char *key, const char *name)
{
    const auto value = platform::registry::readValue(Root::HKCU, key, name);
    // An empty QString when the value is absent or is not text.
    return value && std::holds_alternative<std::string>(*value)
               ? QString::fromStdString(std::get<std::string>(*value))
               : QString();
}

quint32 storedDay(const char *name)
{
    const auto value = platform::registry::readValue(Root::HKCU, kCommonKey, name);
    // 0 when the value is absent or is not a 32-bit number.
    return value && std::holds_alternative<std::uint32_t>(*value) ? std::get<std::uint32_t>(*value)
                                                                  : 0;
}

void store(const char *name, const QString &value)
{
    // An empty value is not written, so an empty column in a data row leaves the name absent
    // rather than empty.
    if (!value.isEmpty())
        platform::registry::writeValue(Root::HKCU, kCommonKey, name, value.toStdString());
}

void storeDay(const char *name, quint32 day)
{
    platform::registry::writeValue(Root::HKCU, kCommonKey, name, std::uint32_t(day));
}

// A text field of IDENTIFY DEVICE data as a drive sends it: each word little-endian, holding
// two characters with the first one in its high byte.
void putIdentifyText(IdentifyData &data, int word, const QByteArray &text)
{
    // Byte offset 2 * word + i, with each pair swapped: "ST" at word 27 puts 'T' in byte 54 and
    // 'S' in byte 55. An odd last character is dropped.
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const std::size_t at = std::size_t(2 * word + i);
        data[at] = std::uint8_t(text[i + 1]);
        data[at + 1] = std::uint8_t(text[i]);
    }
}

void addSamsungDisk(FakeSysfs &sysfs, const QByteArray &serial = "S3Z9NB0K")
{
    // The "dev" number 8:0 is what ties the disk to the udev record that carries its short serial.
    sysfs.addDisk(QStringLiteral("sda"), true,
                  {{QStringLiteral("model"), "Samsung SSD 860"}, {QStringLiteral("rev"), "RVT0"}},
                  {{QStringLiteral("dev"), "8:0"}});
    sysfs.addUdevData(QStringLiteral("8:0"), "E:ID_SERIAL_SHORT=" + serial + "\n");
}

void addAdapters(FakeSysfs &sysfs, const QByteArray &pci, const QByteArray &usb)
{
    sysfs.addAdapter(QStringLiteral("eth0"), pci, QStringLiteral("pci"));
    sysfs.addAdapter(QStringLiteral("usb0"), usb, QStringLiteral("usb"));
    // An adapter with no bus; the "virtual" row shows that such adapters stay out of the digest.
    sysfs.addAdapter(QStringLiteral("docker0"), "02:42:ac:11:00:01", QString());
}

} // namespace

class TestHardwareIdentifiers final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void diskTextFromIdentifyData();
    void diskTextFromDescriptions_data();
    void diskTextFromDescriptions();
    void firstIdentifierFromTheLayout_data();
    void firstIdentifierFromTheLayout();
    void refreshedOncePerDayWhileTheStoredValueIsAnswered();
    void readerThatCannotGetTheMutexAnswersTheStoredValue();
    void secondIdentifierFromWhatIsStored_data();
    void secondIdentifierFromWhatIsStored();
    void secondIdentifierFollowsHardwareChanges_data();
    void secondIdentifierFollowsHardwareChanges();
    void stableOnThisMachine();
};

// Runs before every test slot, clearing both identifiers' values and days.
void TestHardwareIdentifiers::init()
{
    platform::registry::deleteKey(Root::HKCU, kCommonKey);
}

void TestHardwareIdentifiers::diskTextFromIdentifyData()
{
    IdentifyData data{};
    // Words 10, 23 and 27 hold the serial, firmware and model. The text keeps the first four model
    // characters, four of firmware and the twenty serial characters, leading spaces included.
    putIdentifyText(data, 10, "            Z1D5ABCD");
    putIdentifyText(data, 23, "CC47    ");
    putIdentifyText(data, 27, QByteArray("ST1000DM003-1CH162").leftJustified(40, ' '));
    QCOMPARE(hardware::diskTextFromIdentify(data), QByteArray("ST10CC47            Z1D5ABCD"));
}

void TestHardwareIdentifiers::diskTextFromDescriptions_data()
{
    QTest::addColumn<QStringList>("disks"); // model|firmware|serial each
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("short fields padded")
        << QStringList{QStringLiteral("HD||S1")} << QByteArray("HD      S1                  ");
    QTest::newRow("long fields cut")
        << QStringList{QStringLiteral("Samsung SSD 860|RVT04B6Q|S3Z9NB0K123456789012345")}
        << QByteArray("SamsRVT0S3Z9NB0K123456789012");
    QTest::newRow("first disk with a serial")
        << QStringList{QStringLiteral("Card reader|1.00|"), QStringLiteral("WDC|2110|W1")}
        << QByteArray("WDC 2110W1                  ");
    QTest::newRow("no serial anywhere")
        << QStringList{QStringLiteral("Card reader|1.00|")} << QByteArray();
}

void TestHardwareIdentifiers::diskTextFromDescriptions()
{
    QFETCH(QStringList, disks);
    QFETCH(QByteArray, text);
    std::vector<DiskDescription> descriptions;
    for (const QString &disk : disks) {
        // Each row needs two bars; fields[2] must exist.
        const QStringList fields = disk.split(QLatin1Char('|'));
        descriptions.push_back(
            {fields[0].toStdString(), fields[1].toStdString(), fields[2].toStdString()});
    }
    QCOMPARE(hardware::diskTextFromDescriptions(descriptions), text);
}

void TestHardwareIdentifiers::firstIdentifierFromTheLayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QByteArray>("hashed");
    QTest::newRow("PCI, virtio and Xen adapters")
        << QStringLiteral("physical")
        << kSamsungDiskText + "|00-16-3E-00-00-01+00-1B-21-0A-0B-0C+52-54-00-12-34-56";
    QTest::newRow("all adapters virtual") << QStringLiteral("virtual") << kOverlayDiskText + "|";
    // With no disk and no adapter the digest is that of a bare separator.
    QTest::newRow("nothing known") << QStringLiteral("empty") << QByteArray("|");
}

void TestHardwareIdentifiers::firstIdentifierFromTheLayout()
{
    QFETCH(QString, layout);
    QFETCH(QByteArray, hashed);
    FakeSysfs sysfs;
    if (layout == QLatin1String("physical")) {
        addSamsungDisk(sysfs);
        sysfs.addAdapter(QStringLiteral("eth1"), "00:16:3e:00:00:01", QStringLiteral("xen"));
        sysfs.addAdapter(QStringLiteral("eth0"), "00:1b:21:0a:0b:0c", QStringLiteral("pci"));
        sysfs.addAdapter(QStringLiteral("ens3"), "52:54:00:12:34:56", QStringLiteral("virtio"));
        sysfs.addAdapter(QStringLiteral("usb0"), "00:e0:4c:68:00:01", QStringLiteral("usb"));
        sysfs.addAdapter(QStringLiteral("wlan0"), "a4:c3:f0:00:00:02", QStringLiteral("pci"), 1,
                         true);
    }
    if (layout == QLatin1String("virtual")) {
        sysfs.addDisk(QStringLiteral("vda"), true, {}, {{QStringLiteral("serial"), "overlayblk"}});
        sysfs.addAdapter(QStringLiteral("docker0"), "02:42:ac:11:00:01", QString());
        // lo is also left out, so only the disk text and the separator remain.
        sysfs.addAdapter(QStringLiteral("lo"), "00:00:00:00:00:00", QString(), 772);
    }

    KHdidManager manager(optionsFor(&sysfs, "first"));
    QCOMPARE(manager.identifier(5000), md5(hashed));
    QCOMPARE(stored(kCommonKey, "InfoHD"), md5(hashed));
    // The stored day is the day of the month, 7.
    QCOMPARE(storedDay("InfoHDt"), quint32(kToday.day()));
}

void TestHardwareIdentifiers::refreshedOncePerDayWhileTheStoredValueIsAnswered()
{
    FakeSysfs sysfs;
    // Reading this adapter's address blocks until the test writes into the pipe.
    const QString pipe =
        sysfs.addAdapterWithPipedAddress(QStringLiteral("eth0"), QStringLiteral("pci"));
    store("InfoHD", QStringLiteral("stored"));
    storeDay("InfoHDt", 6);
    QDate today(2024, 3, 6);
    KHdidManager manager(optionsFor(&sysfs, "first", &today));

    // The stored day 6 matches today's day, so the stored value is answered and nothing is
    // computed.
    QCOMPARE(manager.identifier(5000), QStringLiteral("stored"));
    QCOMPARE(manager.computationsStarted(), 0);

    // The computation of a new day blocks on the adapter's address until the test writes it: a
    // reader that waited for it would hang here instead of answering the stored value.
    const int anHour = 3600000;
    // Moving the date through the pointer gives the manager a new day.
    today = kToday;
    QCOMPARE(manager.identifier(anHour), QStringLiteral("stored"));
    // A second call on the same day starts no second computation.
    QCOMPARE(manager.identifier(anHour), QStringLiteral("stored"));
    QCOMPARE(manager.computationsStarted(), 1);
    // The new day is stored when the computation starts, before its result exists.
    QCOMPARE(storedDay("InfoHDt"), 7u);
    // A zero wait fails: the computation is still blocked on the pipe.
    QVERIFY(!manager.awaitComputation(0));

    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY);
    QVERIFY(fd >= 0);
    // Writing the address lets the blocked computation finish.
    QCOMPARE(::write(fd, "00:1b:21:0a:0b:0c\n", 18), ssize_t(18));
    ::close(fd);
    QVERIFY(manager.awaitComputation(5000));
    // No disk, one PCI adapter: the hashed text is "|00-1B-21-0A-0B-0C".
    QCOMPARE(manager.identifier(5000), md5("|00-1B-21-0A-0B-0C"));
    QCOMPARE(manager.computationsStarted(), 1);
}

void TestHardwareIdentifiers::readerThatCannotGetTheMutexAnswersTheStoredValue()
{
    FakeSysfs sysfs;
    store("InfoHD", QStringLiteral("stored"));
    storeDay("InfoHDt", 6);
    store("InfoHD3_C", QStringLiteral("stored3"));
    storeDay("InfoHD3t", 6);
    SuiteSim sim;
    // The helper process holds both generations' mutexes until it is killed.
    const quint32 holder =
        sim.start(QStringLiteral("hdidholder"),
                  {QStringLiteral("--mutex"), QString::fromStdString(mutexName("first")),
                   QStringLiteral("--mutex"), QString::fromStdString(mutexName("second"))});
    QVERIFY(holder);

    KHdidManager first(optionsFor(&sysfs, "first"));
    // After its 100 ms wait the first reader gives up. It answers the stored value, starts nothing
    // and leaves the day at 6.
    QCOMPARE(first.identifier(100), QStringLiteral("stored"));
    QCOMPARE(first.computationsStarted(), 0);
    QCOMPARE(storedDay("InfoHDt"), 6u);

    // The second identifier's reader waits for the holder however long it takes.
    KHdid3Manager second(optionsFor(&sysfs, "second"));
    // Run on another thread, because this reader blocks until the holder is gone.
    auto answer = std::async(std::launch::async, [&second] { return second.identifier(100); });
    // Still waiting at 300 ms, three times the 100 ms it was given.
    QCOMPARE(answer.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    sim.process(holder)->kill();
    QVERIFY(sim.process(holder)->waitForFinished(10000));
    QCOMPARE(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Once the mutex is free, the stored value is answered and the new day's computation is
    // started.
    QCOMPARE(answer.get(), QStringLiteral("stored3"));
    QCOMPARE(second.computationsStarted(), 1);
    QVERIFY(second.awaitComputation(5000));
}

void TestHardwareIdentifiers::secondIdentifierFromWhatIsStored_data()
{
    // Unlike the first identifier, the second one includes the USB adapter's address.
    const QString computed = md5(kSamsungDiskText + "|00-1B-21-0A-0B-0C+00-E0-4C-68-00-01");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("verification");
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("reason");
    // With no identifier stored, the older generation's value is taken over rather than computed.
    QTest::newRow("older generation taken over")
        << QString() << QString() << QStringLiteral("older") << QStringLiteral("older")
        << QStringLiteral("hdidRecalByHdidFromRegIsEmpty");
    // With nothing stored from either generation, a new digest is computed.
    QTest::newRow("new digest") << QString() << QStringLiteral("unused") << QString() << computed
                                << QStringLiteral("hdidRecalByOldHdidFromRegIsEmpty");
    // A stored identifier without its verification record is replaced by the computed digest.
    QTest::newRow("verification missing")
        << QStringLiteral("kept") << QString() << QStringLiteral("older") << computed
        << QStringLiteral("hdidRecalByHdidVerifyFromRegIsEmpty");
    // A verification record that cannot be read counts as a failed verification.
    QTest::newRow("verification unreadable")
        << QStringLiteral("kept") << QStringLiteral("not a record") << QString() << computed
        << QStringLiteral("hdidRecalByHdidIsVerifyNotSuccess");
}

void TestHardwareIdentifiers::secondIdentifierFromWhatIsStored()
{
    QFETCH(QString, identifier);
    QFETCH(QString, verification);
    QFETCH(QString, older);
    QFETCH(QString, expected);
    QFETCH(QString, reason);
    FakeSysfs sysfs;
    addSamsungDisk(sysfs);
    addAdapters(sysfs, "00:1b:21:0a:0b:0c", "00:e0:4c:68:00:01");
    // Empty columns leave these names absent, through store.
    store("InfoHD3_C", identifier);
    store("InfoHD3Verify_C", verification);
    store("InfoHD2", older);

    KHdid3Manager manager(optionsFor(&sysfs, "second"));
    manager.identifier(5000);
    QVERIFY(manager.awaitComputation(5000));
    QCOMPARE(stored(kCommonKey, "InfoHD3_C"), expected);
    QCOMPARE(stored(kRecordsKey, "InfoHDModifiedType"), reason);
    // The record begins with the date, without zero padding, then a ';'.
    QVERIFY(stored(kRecordsKey, "InfoCurHardInfo").startsWith(QLatin1String("2024-3-7;")));
    QVERIFY(!stored(kCommonKey, "InfoHD3Verify_C").isEmpty());
    // The older generation's value is never rewritten.
    QCOMPARE(stored(kCommonKey, "InfoHD2"), older);
}

void TestHardwareIdentifiers::secondIdentifierFollowsHardwareChanges_data()
{
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QByteArray>("pci");
    QTest::addColumn<QByteArray>("usb");
    QTest::addColumn<QString>("reason");
    // Only when both the disk and the adapters change does the identifier change; each of the
    // first three rows records the same reason as an unchanged machine.
    QTest::newRow("nothing changed") << QByteArray("S3Z9NB0K") << QByteArray("00:1b:21:0a:0b:0c")
                                     << QByteArray("00:e0:4c:68:00:01") << QString();
    QTest::newRow("disk replaced") << QByteArray("W1Z2X3") << QByteArray("00:1b:21:0a:0b:0c")
                                   << QByteArray("00:e0:4c:68:00:01") << QString();
    QTest::newRow("adapters replaced") << QByteArray("S3Z9NB0K") << QByteArray("00:1b:21:99:99:99")
                                       << QByteArray("00:e0:4c:99:99:99") << QString();
    QTest::newRow("everything replaced")
        << QByteArray("W1Z2X3") << QByteArray("00:1b:21:99:99:99")
        << QByteArray("00:e0:4c:99:99:99") << QStringLiteral("hdidRecalByHdidIsVerifyNotSuccess");
}

void TestHardwareIdentifiers::secondIdentifierFollowsHardwareChanges()
{
    QFETCH(QByteArray, serial);
    QFETCH(QByteArray, pci);
    QFETCH(QByteArray, usb);
    QFETCH(QString, reason);
    FakeSysfs before;
    addSamsungDisk(before);
    addAdapters(before, "00:1b:21:0a:0b:0c", "00:e0:4c:68:00:01");
    QDate today(2024, 3, 6);
    // A manager on the 6th computes the identifier and the hardware record that the next day's
    // check compares against.
    const QString first = KHdid3Manager(optionsFor(&before, "second", &today)).identifier(5000);
    QCOMPARE(first, md5(kSamsungDiskText + "|00-1B-21-0A-0B-0C+00-E0-4C-68-00-01"));
    const QString firstHardware = stored(kRecordsKey, "InfoCurHardInfo");

    // A layout of its own: a process keeps the disk text it once read from one.
    FakeSysfs after;
    addSamsungDisk(after, serial);
    addAdapters(after, pci, usb);
    today = kToday;
    KHdid3Manager manager(optionsFor(&after, "second", &today));
    // The new day still answers the stored identifier at once and checks the hardware in the
    // background.
    QCOMPARE(manager.identifier(5000), first);
    QVERIFY(manager.awaitComputation(5000));
    if (reason.isEmpty()) {
        QCOMPARE(stored(kCommonKey, "InfoHD3_C"), first);
        // The identifier is kept and the reason is the one for an older identifier that was never
        // stored.
        QCOMPARE(stored(kRecordsKey, "InfoHDModifiedType"),
                 QStringLiteral("hdidRecalByOldHdidFromRegIsEmpty"));
        return;
    }
    QVERIFY(stored(kCommonKey, "InfoHD3_C") != first);
    QCOMPARE(stored(kRecordsKey, "InfoHDModifiedType"), reason);
    // The previous hardware record moves to InfoLastHardInfo when the identifier changes.
    QCOMPARE(stored(kRecordsKey, "InfoLastHardInfo"), firstHardware);
    QVERIFY(stored(kRecordsKey, "InfoCurHardInfo").startsWith(QLatin1String("2024-3-7;")));
}

void TestHardwareIdentifiers::stableOnThisMachine()
{
    const QRegularExpression digest(QStringLiteral("^[0-9a-f]{32}$"));
    QStringList first;
    QStringList second;
    for (int run = 0; run < 2; ++run) {
        // Clears what the first run stored, so the second run computes again instead of answering
        // the stored value.
        init();
        first.append(KHdidManager(optionsFor(nullptr, "first")).identifier(5000));
        second.append(KHdid3Manager(optionsFor(nullptr, "second")).identifier(5000));
    }
    QVERIFY2(digest.match(first[0]).hasMatch(), qPrintable(first[0]));
    QVERIFY2(digest.match(second[0]).hasMatch(), qPrintable(second[0]));
    QCOMPARE(first[1], first[0]);
    QCOMPARE(second[1], second[0]);
}

// A main without a GUI application, enough for QTest and the registry store.
QTEST_GUILESS_MAIN(TestHardwareIdentifiers)

#include "test_hardwareidentifiers.moc"
