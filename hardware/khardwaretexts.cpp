/*
 * Turns raw hardware facts into the canonical texts the identifiers digest: fixed-width disk
 * fields from IDENTIFY data or a disk description, and MAC addresses as "XX-XX-XX-XX-XX-XX" joined
 * by "+". identifierOf then hashes disk text and adapter text with MD5 around a "|". Fixed widths
 * and sorting make the same hardware give the same text whatever order the platform lists it in.
 */
#include "hardware/khardwaretexts.h"

#include <QCryptographicHash>
#include <QStringList>

namespace hardware {

namespace {

using platform::hardware::DiskDescription;
using platform::hardware::IdentifyData;
using platform::hardware::NetworkAdapter;

// Word offsets of the model, firmware and serial fields in IDENTIFY data, and how many characters
// of each are kept.
const int kModelWord = 27;
const int kFirmwareWord = 23;
const int kSerialWord = 10;
const int kModelLength = 4;
const int kFirmwareLength = 4;
const int kSerialLength = 20;

// The characters of a text field that starts at `word`: in each word the high byte comes first.
QByteArray identifyText(const IdentifyData &data, int word, int length)
{
    QByteArray text;
    for (int i = 0; i < length; ++i) {
        // i ^ 1 swaps each byte pair. For word 27, characters 0 to 3 come from bytes 55, 54, 57
        // and 56.
        const int byte = 2 * word + (i ^ 1);
        text.append(static_cast<char>(data[std::size_t(byte)]));
    }
    return text;
}

QByteArray padded(const std::string &text, int width)
{
    // The text is cut first and then blank-padded, so "WD" becomes "WD  " and "ABCDEF" becomes
    // "ABCD".
    return QByteArray::fromStdString(text).left(width).leftJustified(width, ' ');
}

bool onPciOrXen(const NetworkAdapter &adapter)
{
    // Only the first three characters are compared, ignoring case, so "pci0" and "Xen-vif" both
    // match.
    const QString bus = QString::fromStdString(adapter.bus).left(3);
    return bus.compare(QLatin1String("PCI"), Qt::CaseInsensitive) == 0 ||
           bus.compare(QLatin1String("XEN"), Qt::CaseInsensitive) == 0;
}

QString sortedJoined(QStringList addresses)
{
    // The sort is case-sensitive, but formatAddress always yields upper-case hex, so the order
    // depends only on the addresses.
    addresses.sort();
    return addresses.join(QLatin1Char('+'));
}

} // namespace

QByteArray diskTextFromIdentify(const IdentifyData &data)
{
    return identifyText(data, kModelWord, kModelLength) +
           identifyText(data, kFirmwareWord, kFirmwareLength) +
           identifyText(data, kSerialWord, kSerialLength);
}

QByteArray diskTextFromDescription(const DiskDescription &disk)
{
    return padded(disk.model, kModelLength) + padded(disk.firmwareRevision, kFirmwareLength) +
           padded(disk.serialNumber, kSerialLength);
}

QByteArray diskTextFromDescriptions(const std::vector<DiskDescription> &disks)
{
    for (const DiskDescription &disk : disks) {
        if (!disk.serialNumber.empty())
            return diskTextFromDescription(disk);
    }
    return QByteArray();
}

QString formatAddress(const std::uint8_t *address)
{
    return QString::asprintf("%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2],
                             address[3], address[4], address[5]);
}

QString adapterText(const std::vector<NetworkAdapter> &adapters)
{
    QStringList addresses;
    for (const NetworkAdapter &adapter : adapters) {
        // An address that is not exactly six bytes is dropped, since formatAddress reads six
        // bytes.
        if (adapter.physical && adapter.ethernet && onPciOrXen(adapter) &&
            adapter.address.size() == 6)
            addresses.append(formatAddress(adapter.address.data()));
    }
    return sortedJoined(addresses);
}

QString transportText(const std::vector<std::array<std::uint8_t, 6>> &addresses,
                      const std::optional<std::array<std::uint8_t, 6>> &node)
{
    // The host-only and NAT adapters a virtualisation host adds carry these fixed addresses on
    // every machine, so they say nothing about this one.
    static const QStringList kShared = {QStringLiteral("00-00-00-00-00-00"),
                                        QStringLiteral("00-50-56-C0-00-01"),
                                        QStringLiteral("00-50-56-C0-00-08")};
    QStringList kept;
    for (const auto &address : addresses) {
        const QString text = formatAddress(address.data());
        // Duplicates are dropped, so an address reported by two transports counts once.
        if (!kShared.contains(text) && !kept.contains(text))
            kept.append(text);
    }
    // The node address is used only when no transport address survives the filtering; otherwise it
    // is ignored.
    if (kept.isEmpty() && node)
        return formatAddress(node->data());
    return sortedJoined(kept);
}

QString identifierOf(const QByteArray &diskText, const QString &adapterText)
{
    // The "|" keeps the two parts apart; with empty disk text the digest still covers "|" and the
    // addresses.
    const QByteArray text = diskText + '|' + adapterText.toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

} // namespace hardware
