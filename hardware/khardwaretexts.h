#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/hardwarefacts.h"

// How the machine's hardware facts become the texts its identifiers are digests of.
namespace hardware {

// Model (first 4 characters), firmware revision (first 4) and serial number (all 20) of IDENTIFY
// DEVICE data, each read with the two bytes of every 16-bit word swapped: 28 bytes, as the drive
// holds them (blanks and all).
QByteArray diskTextFromIdentify(const platform::hardware::IdentifyData &data);

// The same three fields from a disk's description, each cut or blank-padded to 4, 4 and 20
// characters: always 28 bytes.
QByteArray diskTextFromDescription(const platform::hardware::DiskDescription &disk);

// The first description with a serial number gives the text; empty when none has one.
QByteArray diskTextFromDescriptions(const std::vector<platform::hardware::DiskDescription> &disks);

// "%02X-%02X-%02X-%02X-%02X-%02X".
QString formatAddress(const std::uint8_t *address);

// The addresses of the physical Ethernet adapters on a PCI or Xen bus, sorted, joined by "+".
QString adapterText(const std::vector<platform::hardware::NetworkAdapter> &adapters);

// The transport addresses without the all-zero one and the two of a well-known virtualisation
// host's private adapters, sorted, joined by "+"; `node` alone when none is left.
QString transportText(const std::vector<std::array<std::uint8_t, 6>> &addresses,
                      const std::optional<std::array<std::uint8_t, 6>> &node);

// The lower-case hexadecimal MD5 of disk text, "|", adapter text.
QString identifierOf(const QByteArray &diskText, const QString &adapterText);

} // namespace hardware
