/*
 * Reads and writes the DNS add-on's data file of genuine addresses. encipher and decipher wrap
 * crypt, a single OpenSSL cipher pass with the key rebuilt on every call, together with the swap
 * to and from the file-safe Base64 alphabet. read finds each value by enciphering its plain key
 * name, so it depends on equal input always giving equal cipher text. write empties the file and
 * lays out the same structure from scratch.
 */
#include "diagnosis/network/kdnsaddondata.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QTextCodec>

#include <memory>

#include <openssl/evp.h>

namespace dnsaddondata {

namespace {

// AES-256 takes a 32-byte key; the 16-byte block is also the IV length and the most that padding
// can add.
constexpr int kKeyBytes = 32;
constexpr int kBlockBytes = 16;

// The key is kept as this table and built when needed, so it never stands in the binary as
// text: key byte i = (table[i] * 5 + 3 * i + 17) mod 127.
const unsigned char kKeyTable[kKeyBytes] = {
    0x3f, 0x0b, 0x21, 0x6b, 0x2b, 0x28, 0x5a, 0x28, 0x1f, 0x0e, 0x40, 0x1f, 0x70, 0x39, 0x67, 0x1a,
    0x16, 0x19, 0x2c, 0x39, 0x08, 0x5e, 0x30, 0x50, 0x77, 0x2d, 0x61, 0x7d, 0x2f, 0x00, 0x35, 0x61,
};

// Each call returns a new 32-byte array, and the modulus keeps every byte below 127.
QByteArray key()
{
    QByteArray bytes(kKeyBytes, '\0');
    for (int i = 0; i < kKeyBytes; ++i)
        bytes[i] = char((kKeyTable[i] * 5 + 3 * i + 17) % 127);
    return bytes;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-CBC one way or the other; empty when OpenSSL refuses (a wrong padding, mostly).
std::optional<QByteArray> crypt(const QByteArray &input, bool encrypt)
{
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const QByteArray secret = key();
    // The IV is fixed, so equal inputs encipher to equal texts, which read's key lookup needs.
    const unsigned char iv[kBlockBytes] = {};
    if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                                      reinterpret_cast<const unsigned char *>(secret.constData()),
                                      iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds at most one block, so input size plus 16 is room enough in both directions. For
    // example, 10 plain bytes encrypt to 16 and 16 plain bytes to 32.
    QByteArray output(input.size() + kBlockBytes, '\0');
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), out, &written,
                         reinterpret_cast<const unsigned char *>(input.constData()),
                         input.size()) != 1 ||
        EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        return std::nullopt;
    // On decryption, EVP_CipherFinal_ex strips the padding, so written plus last is the true plain
    // length.
    output.truncate(written + last);
    return output;
}

// Standard Base64 never contains '_', '-' or '.', so fromFileSafe can undo this swap exactly.
QString fileSafe(QString base64)
{
    return base64.replace(QLatin1Char('+'), QLatin1Char('_'))
        .replace(QLatin1Char('/'), QLatin1Char('-'))
        .replace(QLatin1Char('='), QLatin1Char('.'));
}

QByteArray fromFileSafe(QString text)
{
    text.replace(QLatin1Char('_'), QLatin1Char('+'))
        .replace(QLatin1Char('-'), QLatin1Char('/'))
        .replace(QLatin1Char('.'), QLatin1Char('='));
    // Base64 is ASCII only, so Latin-1 is enough. Any other character makes the strict decode in
    // decipher fail.
    return text.toLatin1();
}

// One address from a stored value, which reads as a list when it holds commas.
std::optional<QString> address(const QVariant &value)
{
    // QSettings returns an INI value that holds commas as several parts, so only a single-part
    // value can be an address; a missing key gives no parts and is refused.
    const QStringList parts = value.toStringList();
    if (parts.size() != 1)
        return std::nullopt;
    const std::optional<QString> plain = decipher(parts.first());
    // Plain text that does not parse as an IPv4 or IPv6 address is refused along with text that
    // fails to decipher.
    if (!plain || QHostAddress(*plain).isNull())
        return std::nullopt;
    return plain;
}

} // namespace

QString encipher(const QString &plain)
{
    const std::optional<QByteArray> cipher = crypt(plain.toUtf8(), true);
    return cipher ? fileSafe(QString::fromLatin1(cipher->toBase64())) : QString();
}

std::optional<QString> decipher(const QString &cipherText)
{
    const auto decoded = QByteArray::fromBase64Encoding(fromFileSafe(cipherText),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Valid CBC output is a non-empty whole number of 16-byte blocks, so anything else is refused
    // before OpenSSL sees it.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % kBlockBytes != 0)
        return std::nullopt;
    const std::optional<QByteArray> plain = crypt(decoded.decoded, false);
    if (!plain)
        return std::nullopt;
    // A leading byte order mark is text like any other here, not a header to drop.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(plain->constData(), plain->size(), &state);
    // Bytes that are not valid UTF-8 mean a wrong key or a damaged value, so the text is refused
    // rather than returned with replacement characters.
    if (state.invalidChars > 0)
        return std::nullopt;
    return text;
}

QMap<QString, QStringList> read(const QString &path, const QStringList &hosts)
{
    QMap<QString, QStringList> found;
    const QFileInfo file(path);
    // The size is checked before QSettings parses the whole file.
    if (!file.isFile() || file.size() > kMaxFileBytes)
        return found;
    QSettings settings(path, QSettings::IniFormat);
    for (const QString &host : settings.childGroups()) {
        if (!hosts.contains(host))
            continue;
        settings.beginGroup(host);
        const int count = settings.childKeys().size();
        // Key names are rebuilt by number from 1 up to the count of keys in the group. For
        // example, a group with three keys is asked for ip1, ip2 and ip3; a name that is not
        // present reads as no value and is skipped.
        for (int i = 1; i <= count; ++i) {
            const std::optional<QString> plain =
                address(settings.value(encipher(QStringLiteral("ip") + QString::number(i))));
            if (plain)
                found[host].append(*plain);
        }
        settings.endGroup();
    }
    return found;
}

bool write(const QString &path, const QMap<QString, QStringList> &addresses)
{
    QSettings settings(path, QSettings::IniFormat);
    // Clearing first means groups and keys absent from `addresses` do not survive from an earlier
    // file.
    settings.clear();
    for (auto it = addresses.constBegin(); it != addresses.constEnd(); ++it) {
        settings.beginGroup(it.key());
        for (int i = 0; i < it.value().size(); ++i) {
            // Numbering starts at 1 to match the names that read rebuilds.
            settings.setValue(encipher(QStringLiteral("ip") + QString::number(i + 1)),
                              encipher(it.value().at(i)));
        }
        settings.endGroup();
    }
    // sync forces the write now, so status() reflects the result on disk and not just a pending
    // change.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace dnsaddondata
