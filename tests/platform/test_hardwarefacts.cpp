/*
 * Checks the hardware readers against a FakeSysfs tree that each case builds itself. The tree
 * holds adapters with an address, a bus and flags, disks with attribute files and udev records,
 * device files, and a machine id. Each case passes sysfs.sources() to one reader and compares the
 * result, rendered as text or byte arrays, with an expected list. Ordering, filtering and trimming
 * are therefore all part of what is checked.
 */
#include <QTest>

#include "platform/hardwarefacts.h"
#include "tests/common/fakesysfs.h"

using platform::hardware::NetworkAdapter;

namespace {

// Bytes print in hex without padding, so 0x0b shows as b; an empty bus leaves two spaces in a row.
QString describe(const NetworkAdapter &adapter)
{
    QStringList bytes;
    for (std::uint8_t byte : adapter.address)
        bytes.append(QString::number(byte, 16));
    return QString::fromStdString(adapter.name) + QLatin1Char(' ') +
           (adapter.physical ? QStringLiteral("physical") : QStringLiteral("virtual")) +
           QLatin1Char(' ') + QString::fromStdString(adapter.bus) + QLatin1Char(' ') +
           (adapter.ethernet ? QStringLiteral("ethernet") : QStringLiteral("other")) +
           QLatin1Char(' ') + bytes.join(QLatin1Char(':'));
}

} // namespace

class TestHardwareFacts final : public QObject
{
    Q_OBJECT

private slots:
    void adaptersWithTheirBusAndType();
    void transportsAreTheAdaptersWithADevice();
    void disksInNameOrderFromTheirSources();
    void identifyIsRefusedByAnythingButADrive();
    void uuidNodeFromTheMachineId();
};

void TestHardwareFacts::adaptersWithTheirBusAndType()
{
    FakeSysfs sysfs;
    sysfs.addAdapter(QStringLiteral("eth0"), "00:1b:21:0a:0b:0c", QStringLiteral("pci"));
    sysfs.addAdapter(QStringLiteral("ens3"), "52:54:00:12:34:56", QStringLiteral("virtio"));
    sysfs.addAdapter(QStringLiteral("eth1"), "00:16:3e:00:00:01", QStringLiteral("xen"));
    sysfs.addAdapter(QStringLiteral("usb0"), "00:e0:4c:68:00:01", QStringLiteral("usb"));
    sysfs.addAdapter(QStringLiteral("wlan0"), "a4:c3:f0:00:00:02", QStringLiteral("pci"), 1, true);
    sysfs.addAdapter(QStringLiteral("docker0"), "02:42:ac:11:00:01", QString());
    sysfs.addAdapter(QStringLiteral("lo"), "00:00:00:00:00:00", QString(), 772);
    sysfs.addAdapter(QStringLiteral("broken"), "zz:00", QStringLiteral("pci"));

    QStringList described;
    for (const NetworkAdapter &adapter : platform::hardware::networkAdapters(sysfs.sources()))
        described.append(describe(adapter));
    // Adapters come back in name order, and "broken", whose address does not parse, is missing.
    // Adapters with no bus are virtual, and every adapter with one is physical. ens3, added with
    // bus virtio, is expected as pci. wlan0, added with the extra arguments 1 and true, and lo,
    // added with 772, are expected as other rather than ethernet.
    QCOMPARE(described, (QStringList{
                            QStringLiteral("docker0 virtual  ethernet 2:42:ac:11:0:1"),
                            QStringLiteral("ens3 physical pci ethernet 52:54:0:12:34:56"),
                            QStringLiteral("eth0 physical pci ethernet 0:1b:21:a:b:c"),
                            QStringLiteral("eth1 physical xen ethernet 0:16:3e:0:0:1"),
                            QStringLiteral("lo virtual  other 0:0:0:0:0:0"),
                            QStringLiteral("usb0 physical usb ethernet 0:e0:4c:68:0:1"),
                            QStringLiteral("wlan0 physical pci other a4:c3:f0:0:0:2"),
                        }));
}

void TestHardwareFacts::transportsAreTheAdaptersWithADevice()
{
    FakeSysfs sysfs;
    sysfs.addAdapter(QStringLiteral("usb0"), "00:e0:4c:68:00:01", QStringLiteral("usb"));
    sysfs.addAdapter(QStringLiteral("eth0"), "00:1b:21:0a:0b:0c", QStringLiteral("pci"));
    // A bonded pair shows one address twice.
    sysfs.addAdapter(QStringLiteral("eth1"), "00:1b:21:0a:0b:0c", QStringLiteral("pci"));
    sysfs.addAdapter(QStringLiteral("veth0"), "02:42:ac:11:00:01", QString());
    sysfs.addAdapter(QStringLiteral("ib0"),
                     "80:00:00:48:fe:80:00:00:00:00:00:00:00:02:c9:03:00:00:00:01",
                     QStringLiteral("pci"), 32);

    // eth1 repeats eth0's address and adds no second entry. veth0, which has no bus, and ib0,
    // whose twenty-byte address is not six bytes, give nothing. eth0's address comes first
    // although usb0 was added first.
    const std::vector<std::array<std::uint8_t, 6>> expected = {
        {0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c},
        {0x00, 0xe0, 0x4c, 0x68, 0x00, 0x01},
    };
    QVERIFY(platform::hardware::transportAddresses(sysfs.sources()) == expected);
}

void TestHardwareFacts::disksInNameOrderFromTheirSources()
{
    FakeSysfs sysfs;
    sysfs.addDisk(QStringLiteral("sda"), true,
                  {{QStringLiteral("model"), "Samsung SSD 860 "}, {QStringLiteral("rev"), "RVT0"}},
                  {{QStringLiteral("dev"), "8:0"}});
    sysfs.addUdevData(QStringLiteral("8:0"),
                      "S:disk/by-id/ata-x\nE:ID_SERIAL=Samsung_SSD_860_S3Z9NB0K\n"
                      "E:ID_SERIAL_SHORT=S3Z9NB0K\n");
    sysfs.addDisk(QStringLiteral("nvme0n1"), true,
                  {{QStringLiteral("model"), "WDC PC SN530"},
                   {QStringLiteral("firmware_rev"), "21106000"},
                   {QStringLiteral("serial"), "  2043A1B2C3D4  "}});
    sysfs.addDisk(QStringLiteral("vda"), true, {}, {{QStringLiteral("serial"), "overlayblk"}});
    sysfs.addDisk(QStringLiteral("sdb"), true, {}, {{QStringLiteral("dev"), "8:16"}});
    sysfs.addUdevData(QStringLiteral("8:16"), "E:ID_SERIAL=Generic_Flash_Disk\n");
    sysfs.addDisk(QStringLiteral("loop0"), false, {}, {{QStringLiteral("serial"), "loop"}});

    QStringList described;
    for (const auto &disk : platform::hardware::diskDescriptions(sysfs.sources()))
        described.append(QString::fromStdString(disk.model + "|" + disk.firmwareRevision + "|" +
                                                disk.serialNumber));
    // Disks come back in name order (nvme0n1, sda, sdb, vda), and loop0, added with false, is left
    // out. Trailing spaces are trimmed from sda's model, and surrounding spaces are trimmed from
    // nvme0n1's serial. sda takes ID_SERIAL_SHORT from its udev record, sdb falls back to
    // ID_SERIAL, and vda uses its serial file.
    QCOMPARE(described, (QStringList{
                            QStringLiteral("WDC PC SN530|21106000|2043A1B2C3D4"),
                            QStringLiteral("Samsung SSD 860|RVT0|S3Z9NB0K"),
                            QStringLiteral("||Generic_Flash_Disk"),
                            QStringLiteral("||overlayblk"),
                        }));
}

void TestHardwareFacts::identifyIsRefusedByAnythingButADrive()
{
    FakeSysfs sysfs;
    sysfs.addDisk(QStringLiteral("sda"), true, {});
    sysfs.addDeviceFile(QStringLiteral("sda"));
    sysfs.addDisk(QStringLiteral("sdb"), true, {});
    // Every number from -1 to 3 must give nothing, even with sda's device file present, because
    // the fake tree holds plain files and no drive.
    for (int drive : {-1, 0, 1, 2, 3})
        QVERIFY2(!platform::hardware::ataIdentify(drive, sysfs.sources()),
                 qPrintable(QString::number(drive)));
}

void TestHardwareFacts::uuidNodeFromTheMachineId()
{
    FakeSysfs sysfs;
    // No machine id has been written yet, so no node is expected.
    QVERIFY(!platform::hardware::sequentialUuidNode(sysfs.sources()));
    sysfs.writeMachineId("3c1219c7c4c5404aaa1f6d2a48adfda4");
    // The multicast bit marks a node that no adapter gave.
    const std::array<std::uint8_t, 6> expected = {0x3d, 0x12, 0x19, 0xc7, 0xc4, 0xc5};
    // The node is the id's first six bytes, 3c 12 19 c7 c4 c5, with the lowest bit of the first
    // byte set: 0x3c | 0x01 = 0x3d.
    QVERIFY(platform::hardware::sequentialUuidNode(sysfs.sources()) == expected);
    sysfs.writeMachineId("not a machine id at all");
    // Text that is not hex gives no node at all, not a partial one.
    QVERIFY(!platform::hardware::sequentialUuidNode(sysfs.sources()));
}

QTEST_APPLESS_MAIN(TestHardwareFacts)

#include "test_hardwarefacts.moc"
