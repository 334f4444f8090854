// The DNS add-on's data file: an INI file of enciphered names and values, read for the
// service hosts; and its cipher, which must give back what it was given.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include "diagnosis/network/kdnsaddondata.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));

    FuzzScratch &scratch = FuzzScratch::instance();
    if (!scratch.write(QStringLiteral("gipl.dat"), bytes))
        return 0;
    const QStringList hosts{QStringLiteral("account.quenlow.cn"),
                            QStringLiteral("lumo.quenlow.cn")};
    const QMap<QString, QStringList> found =
        dnsaddondata::read(scratch.path(QStringLiteral("gipl.dat")), hosts);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        fuzzCheck(hosts.contains(it.key()), "only the hosts asked for");
        for (const QString &address : it.value())
            fuzzCheck(!QHostAddress(address).isNull(), "only IP addresses");
    }

    // The cipher round trip, for any text.
    const QString text = QString::fromUtf8(bytes);
    const QString enciphered = dnsaddondata::encipher(text);
    fuzzCheck(!enciphered.isEmpty(), "any text enciphers");
    fuzzCheck(dnsaddondata::decipher(enciphered) == text, "deciphering gives the text back");
    dnsaddondata::decipher(text);
    return 0;
}
