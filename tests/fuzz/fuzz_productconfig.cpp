// INI files of the installed suite: its product configuration ("cfgs/oem.ini",
// "cfgs/product.dat") and its version file ("cfgs/setup.cfg"), read through the INI reader.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "suite/kinifile.h"
#include "suite/kproductconfig.h"
#include "tests/fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));

    KIniFile ini;
    ini.parse(bytes);
    const QHash<QString, QString> &entries = ini.entries();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        fuzzCheck(!it.value().isNull(), "every entry has a value");

    // An installation folder is one that holds "vex.dll" beside the program.
    FuzzScratch &scratch = FuzzScratch::instance();
    static const bool installed = scratch.write(QStringLiteral("office6/vex.dll"), QByteArray());
    fuzzCheck(installed, "the installation folder is made");
    if (!scratch.write(QStringLiteral("office6/cfgs/oem.ini"), bytes) ||
        !scratch.write(QStringLiteral("office6/cfgs/setup.cfg"), bytes))
        return 0;
    const KProductConfig config(scratch.path(QStringLiteral("office6/orvo.exe")));
    fuzzCheck(config.fileVersion().count(QLatin1Char('.')) == 3, "a version has four parts");
    config.entry(QStringLiteral("Support/OverseaVersion"));
    config.isOverseaVersion();
    config.appDataFolder();
    return 0;
}
