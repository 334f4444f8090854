/*
 * Checks that pe::fixedFileVersion reads the fixed file version out of images made by PeBuilder,
 * and that it answers nothing for images with no version resource or with a damaged structure.
 * Every row goes through parse, which copies the bytes into a buffer of exactly their size, and
 * then through text, which turns the result into four dotted numbers or "none", so each row
 * compares one string. The malformed rows all start from one good image. Its Layout gives the
 * offsets of the headers and the resource tree, and each row either cuts the image at one of those
 * offsets or overwrites a single field with PeBuilder::withU16 or withU32. readsFiles checks the
 * file-level entry point on a real file, an empty file, a missing path and a folder.
 */
#include <vector>

#include <QTemporaryDir>
#include <QTest>

#include "platform/peversion.h"
#include "tests/common/pebuilder.h"

namespace pe = platform::pe;

namespace {

// Parses a copy of exactly the image's size, so that any read past its end is a read outside
// the allocation (which AddressSanitizer reports).
std::optional<pe::FixedFileVersion> parse(const QByteArray &image)
{
    const std::vector<std::uint8_t> bytes(image.begin(), image.end());
    return pe::fixedFileVersion(bytes.data(), bytes.size());
}

QString text(const std::optional<pe::FixedFileVersion> &version)
{
    if (!version)
        return QStringLiteral("none");
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version->fileVersionMS >> 16)
        .arg(version->fileVersionMS & 0xFFFF)
        .arg(version->fileVersionLS >> 16)
        .arg(version->fileVersionLS & 0xFFFF);
}

} // namespace

class TestPeVersion final : public QObject
{
    Q_OBJECT

private slots:
    void wellFormedImages_data();
    void wellFormedImages();
    void imagesWithoutVersionResource_data();
    void imagesWithoutVersionResource();
    void malformedImages_data();
    void malformedImages();
    void readsFiles();
};

void TestPeVersion::wellFormedImages_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("version");

    QTest::newRow("PE32") << PeBuilder().setFileVersion(1, 2, 3, 4).build()
                          << QStringLiteral("1.2.3.4");
    // 65535 is the largest value a 16-bit part can hold, so this row checks that the top part of a
    // PE32+ image comes back whole, neither cut short nor sign-extended.
    QTest::newRow("PE32+")
        << PeBuilder().setPe32Plus(true).setFileVersion(65535, 0, 7, 12345).build()
        << QStringLiteral("65535.0.7.12345");
    // Types before and after RT_VERSION, and a second name: the version of the first name.
    QTest::newRow("among other resources")
        << PeBuilder()
               .addResource(3, 1, PeBuilder::kEnglishUs, QByteArray(300, 'i'))
               .addResource(PeBuilder::kRtVersion, 1, PeBuilder::kEnglishUs,
                            PeBuilder::versionInfo(6, 0, 1, 2))
               .addResource(PeBuilder::kRtVersion, 2, PeBuilder::kEnglishUs,
                            PeBuilder::versionInfo(9, 9, 9, 9))
               .addResource(24, 1, PeBuilder::kEnglishUs, QByteArray("<assembly/>"))
               .build()
        << QStringLiteral("6.0.1.2");
}

void TestPeVersion::wellFormedImages()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, version);
    // The result is compared as text, so a failing row shows both versions in a readable form.
    QCOMPARE(text(parse(image)), version);
}

void TestPeVersion::imagesWithoutVersionResource_data()
{
    QTest::addColumn<QByteArray>("image");

    QTest::newRow("no resources") << PeBuilder().build();
    QTest::newRow("other resources only")
        << PeBuilder().addResource(24, 1, PeBuilder::kEnglishUs, QByteArray("<assembly/>")).build();
    // A zero-length buffer whose data pointer may be null; the row expects "none" and no read at
    // all.
    QTest::newRow("empty") << QByteArray();
    // Long enough to hold every header, but it has no image signature anywhere.
    QTest::newRow("not an image") << QByteArray(4096, 'x');
}

void TestPeVersion::imagesWithoutVersionResource()
{
    QFETCH(QByteArray, image);
    QCOMPARE(text(parse(image)), QStringLiteral("none"));
}

void TestPeVersion::malformedImages_data()
{
    QTest::addColumn<QByteArray>("image");

    PeBuilder::Layout at;
    // build fills `at` with the offsets of each structure, and every truncation and overwrite
    // below is placed from them.
    const QByteArray good = PeBuilder().setFileVersion(1, 2, 3, 4).build(&at);
    // The base image must parse, so that each malformed row fails because of its own single change
    // and not because of the builder.
    QCOMPARE(text(parse(good)), QStringLiteral("1.2.3.4"));

    const struct
    {
        const char *name;
        int length;
    } cuts[] = {
        {"in DOS header", 0x3C + 2},
        {"before PE signature", at.peHeader},
        {"in COFF header", at.peHeader + 10},
        {"in optional header", at.optionalHeader + 40},
        {"in data directories", at.resourceDirectoryEntry + 6},
        {"in section table", at.sectionTable + 30},
        {"before resources", at.resources},
        {"in root directory", at.resources + 20},
        {"in data entry", at.firstData - 10},
        {"in version header", at.firstData + 4},
        {"in version key", at.firstData + 30},
        {"in fixed file info", at.firstData + 91},
    };
    // left(length) keeps only the first `length` bytes, so anything the parser reads past the cut
    // falls outside parse's exact-size copy.
    for (const auto &cut : cuts)
        QTest::addRow("truncated %s", cut.name) << good.left(cut.length);

    // The single resource's tree: root (24 bytes), type directory (24), name directory (24),
    // then the data entry.
    const int typeEntry = at.resources + 16;
    // Each directory is a 16-byte header plus one 8-byte entry. The third directory starts at 24 +
    // 24 = 48, and its entry follows its header at 48 + 16; the data entry follows all three
    // directories at 72.
    const int languageEntry = at.resources + 48 + 16;
    const int dataEntry = at.resources + 72;
    const int section = at.sectionTable;
    QTest::newRow("no MZ") << PeBuilder::withU16(good, 0, 0x4D5A);
    QTest::newRow("PE offset beyond file") << PeBuilder::withU32(good, 0x3C, 0x7FFFFFF0);
    // An offset near 2^32 wraps when a header size is added to it in 32 bits: 0xFFFFFFFE + 4 gives
    // 2. A bounds check done that way would wrongly pass.
    QTest::newRow("PE offset wraps") << PeBuilder::withU32(good, 0x3C, 0xFFFFFFFE);
    QTest::newRow("bad PE signature") << PeBuilder::withU32(good, at.peHeader, 0x01004550);
    QTest::newRow("unknown optional header magic")
        << PeBuilder::withU16(good, at.optionalHeader, 0x107);
    // In the PE format the resource directory is the third data directory, so a count of 2 leaves
    // it out.
    QTest::newRow("two data directories") << PeBuilder::withU32(good, at.optionalHeader + 92, 2);
    // peHeader + 20 is the optional-header size field of the COFF header: the 4-byte signature
    // comes first, and the field is 16 bytes into that header.
    QTest::newRow("optional header too short") << PeBuilder::withU16(good, at.peHeader + 20, 112);
    QTest::newRow("no resource directory")
        << PeBuilder::withU32(good, at.resourceDirectoryEntry, 0);
    QTest::newRow("resource RVA in no section")
        << PeBuilder::withU32(good, at.resourceDirectoryEntry, 0x5000);
    // peHeader + 6 is the section count: 0xFFFF sections make the table run far past the end of
    // the file.
    QTest::newRow("section table beyond file") << PeBuilder::withU16(good, at.peHeader + 6, 0xFFFF);
    QTest::newRow("no sections") << PeBuilder::withU16(good, at.peHeader + 6, 0);
    // In a section header, +12 is the virtual address, +16 the raw data size and +20 the raw data
    // offset; the rows below overwrite these fields.
    QTest::newRow("section data beyond file") << PeBuilder::withU32(good, section + 20, 0x10000);
    QTest::newRow("section data offset wraps")
        << PeBuilder::withU32(good, section + 20, 0xFFFFFF00);
    // With a raw offset of 0x100, a size of 0xFFFFFFFF wraps in 32 bits: 0x100 + 0xFFFFFFFF gives
    // 0xFF, an end that lies before the start.
    QTest::newRow("section raw size wraps") << PeBuilder::withU32(
        PeBuilder::withU32(good, section + 20, 0x100), section + 16, 0xFFFFFFFF);
    QTest::newRow("section without raw data") << PeBuilder::withU32(good, section + 16, 0);
    QTest::newRow("section above resource RVA") << PeBuilder::withU32(good, section + 12, 0x2000);
    // A resource directory holds the named entry count at +12 and the id entry count at +14.
    // 0xFFFF entries of either kind reach past the end of the file.
    QTest::newRow("root id entries beyond file")
        << PeBuilder::withU16(good, at.resources + 14, 0xFFFF);
    QTest::newRow("root named entries beyond file")
        << PeBuilder::withU16(good, at.resources + 12, 0xFFFF);
    // This replaces the only root entry's type id, so no entry carries the RT_VERSION id.
    QTest::newRow("no RT_VERSION type") << PeBuilder::withU32(good, typeEntry, 6);
    QTest::newRow("RT_VERSION as a named entry") << PeBuilder::withU16(good, at.resources + 12, 1);
    // With the high bit clear, the offset is taken as a data entry; 72 is where the real data
    // entry lies, so a directory is expected here and a leaf is found instead.
    QTest::newRow("type points to data") << PeBuilder::withU32(good, typeEntry + 4, 72);
    QTest::newRow("type directory beyond file")
        << PeBuilder::withU32(good, typeEntry + 4, 0xFFFFFFF0);
    QTest::newRow("empty name directory") << PeBuilder::withU16(good, at.resources + 24 + 14, 0);
    // With the high bit set, the offset marks a subdirectory. 48 points back at the third
    // directory, so a level that must be a leaf is a directory.
    QTest::newRow("language is a directory")
        << PeBuilder::withU32(good, languageEntry + 4, 0x80000000u | 48);
    QTest::newRow("data entry beyond file")
        << PeBuilder::withU32(good, languageEntry + 4, 0x7FFFFFF0);
    // A data entry starts with the data's RVA, followed at +4 by its size.
    QTest::newRow("data RVA beyond file") << PeBuilder::withU32(good, dataEntry, 0x100000);
    QTest::newRow("data RVA wraps") << PeBuilder::withU32(good, dataEntry, 0xFFFFFFF0);
    QTest::newRow("data size beyond file") << PeBuilder::withU32(good, dataEntry + 4, 0xFFFFFFFF);
    QTest::newRow("data shorter than the block") << PeBuilder::withU32(good, dataEntry + 4, 60);
    // A version block starts with three 16-bit fields (its length, its value length, its type),
    // and the key follows at +6.
    QTest::newRow("block longer than the data") << PeBuilder::withU16(good, at.firstData, 0xFFFF);
    // 80 is below the 92 bytes that the header, key, padding and 52-byte fixed info need together.
    QTest::newRow("block too short for its value") << PeBuilder::withU16(good, at.firstData, 80);
    QTest::newRow("no value") << PeBuilder::withU16(good, at.firstData + 2, 0);
    // Key characters are two-byte units, so +28 is the fifteenth character and +30 the unit after
    // it, which must be zero.
    QTest::newRow("wrong key") << PeBuilder::withU16(good, at.firstData + 6 + 28, 'X');
    QTest::newRow("key without its zero") << PeBuilder::withU16(good, at.firstData + 6 + 30, 'X');
    // The fixed info starts at 40: 6 header bytes, plus 32 key bytes, make 38, which is padded up
    // to 4-byte alignment.
    QTest::newRow("wrong fixed info signature")
        << PeBuilder::withU32(good, at.firstData + 40, 0xFEEF04BE);
}

void TestPeVersion::malformedImages()
{
    QFETCH(QByteArray, image);
    QCOMPARE(text(parse(image)), QStringLiteral("none"));
}

void TestPeVersion::readsFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("good.dll"));
    // save writes the built image to disk; the check goes through the file path, not through a
    // buffer.
    QVERIFY(PeBuilder().setFileVersion(10, 20, 30, 40).save(good));
    QCOMPARE(text(pe::fixedFileVersionOfFile(good.toStdString())), QStringLiteral("10.20.30.40"));

    const QString empty = dir.filePath(QStringLiteral("empty.dll"));
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(text(pe::fixedFileVersionOfFile(empty.toStdString())), QStringLiteral("none"));
    QCOMPARE(
        text(pe::fixedFileVersionOfFile(dir.filePath(QStringLiteral("missing.dll")).toStdString())),
        QStringLiteral("none"));
    // A folder cannot be read as an image; the row expects "none" here rather than an error or a
    // crash.
    QCOMPARE(text(pe::fixedFileVersionOfFile(dir.path().toStdString())), QStringLiteral("none"));
}

QTEST_APPLESS_MAIN(TestPeVersion)

#include "test_peversion.moc"
