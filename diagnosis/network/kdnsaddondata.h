#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The DNS add-on's data file of genuine addresses: an INI file with one group per host, whose
// key names ("ip1", "ip2", ...) and values (the addresses) are enciphered: AES-256 in CBC mode
// with a zero IV and PKCS#7 padding under the add-on's fixed key, then Base64 made file-safe
// ("+" -> "_", "/" -> "-", "=" -> "."). The cipher is deterministic on purpose, since a key
// name is found by enciphering the plain name; the file keeps its addresses from casual
// editing, not secret.
namespace dnsaddondata {

// A data file larger than this is not read.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// The file-safe cipher text of `plain` (its UTF-8 bytes); empty when the cipher fails.
QString encipher(const QString &plain);

// The plain text of a file-safe cipher text; empty when it does not decipher to UTF-8 text.
std::optional<QString> decipher(const QString &cipherText);

// The addresses the file holds for the given hosts, in key order; groups of other hosts,
// values that do not decipher to an IP address and values of several parts (an INI value
// with commas) contribute nothing. Empty for a missing, unreadable or oversized file.
QMap<QString, QStringList> read(const QString &path, const QStringList &hosts);

// Writes a data file holding the given addresses; false when it could not be written.
bool write(const QString &path, const QMap<QString, QStringList> &addresses);

} // namespace dnsaddondata
