/*
 * Tests reading a CRC map, a UTF-16LE text of "path,hex" lines followed by a 4-byte little-endian
 * CRC-32 trailer of that text. Tests also cover whole-file CRC-32 sums and a sequence that yields
 * sums for a list of paths. Helpers build the text bytes and trailers, then feed content to
 * `KCrcMapReader` in blocks of any size before calling `finish` with the expected CRC. File tests
 * write into one temporary directory shared by all slots.
 */
#include <QTemporaryDir>
#include <QVector>
#include <QTest>
#include <QtEndian>

#include "suite/kcrcmapreader.h"
#include "suite/kfilecrc.h"
#include "suite/kfilecrcsequence.h"

namespace {

// Writes each UTF-16 code unit as two little-endian bytes whatever the host order, so a surrogate
// pair becomes four bytes.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

// `adjust` is XORed into the sum, so any nonzero value yields a trailer that no longer matches; 1
// flips only the lowest bit.
QByteArray trailerOf(const QByteArray &content, quint32 adjust = 0)
{
    QByteArray trailer(4, Qt::Uninitialized);
    qToLittleEndian(filecrc::crc32Update(0, content.constData(), std::size_t(content.size())) ^
                        adjust,
                    trailer.data());
    return trailer;
}

// The map read from `content` fed in blocks of `blockSize` bytes.
KCrcMap readInBlocks(const QByteArray &content, int blockSize, bool *matched = nullptr)
{
    KCrcMapReader reader;
    // The last block is shorter when the size is not a multiple of `blockSize`, e.g. 10 bytes in
    // blocks of 4 are fed as 4, 4 and 2.
    for (int at = 0; at < content.size(); at += blockSize)
        reader.feed(content.constData() + at, qMin(blockSize, content.size() - at));
    // `content` holds no trailer here, so `finish` gets the test's own CRC, and `matched` reports
    // whether the reader's running sum agrees.
    const bool ok = reader.finish(qFromLittleEndian<quint32>(trailerOf(content).constData()));
    if (matched)
        *matched = ok;
    return reader.map();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCrcMap final : public QObject
{
    Q_OBJECT

private slots:
    void parsesLines_data();
    void parsesLines();
    void blockCutsDoNotMatter();
    void load_data();
    void load();
    void fileCrc32();
    void sequenceOfFiles();

private:
    QTemporaryDir m_dir;
};

void TestCrcMap::parsesLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<KCrcMap>("map");

    const QString dll = QStringLiteral("office6\\klumoaccountsdk.dll");
    QTest::newRow("lines with CR LF")
        << QStringLiteral("office6\\a.dll,1A2B3C4D\r\noffice6\\b.exe,ffffffff\r\n")
        << KCrcMap{{QStringLiteral("office6\\a.dll"), 0x1A2B3C4D},
                   {QStringLiteral("office6\\b.exe"), 0xFFFFFFFF}};
    QTest::newRow("last line without line end")
        << QStringLiteral("a.dll,1\nb.dll,2")
        << KCrcMap{{QStringLiteral("a.dll"), 1}, {QStringLiteral("b.dll"), 2}};
    QTest::newRow("later line replaces earlier")
        << dll + QStringLiteral(",11\n") + dll + QStringLiteral(",22\n") << KCrcMap{{dll, 0x22}};
    QTest::newRow("one field only is skipped")
        << QStringLiteral("a.dll\n\nb.dll,5\n") << KCrcMap{{QStringLiteral("b.dll"), 5}};
    QTest::newRow("not hexadecimal is skipped")
        << QStringLiteral("a.dll,xyz\nb.dll,\nc.dll,-1\nd.dll,7\n")
        << KCrcMap{{QStringLiteral("d.dll"), 7}};
    // Overflow is judged by value, not digit count: nine digits reaching 0x100000000 are rejected,
    // while sixteen digits with leading zeros fit.
    QTest::newRow("more than 32 bits is skipped")
        << QStringLiteral("a.dll,100000000\nb.dll,00000000ABCDEF01\n")
        << KCrcMap{{QStringLiteral("b.dll"), 0xABCDEF01}};
    // Leading blanks and a "0x" prefix are skipped, and parsing stops at the first non-hex
    // character: "1fg" gives 0x1F, "0xg" gives 0, and a third field is ignored.
    QTest::newRow("blanks, prefix and trailing text")
        << QStringLiteral("a.dll, \t0x1f\nb.dll,1fg\nc.dll,0xg\nd.dll,ab,cd\n")
        << KCrcMap{{QStringLiteral("a.dll"), 0x1F},
                   {QStringLiteral("b.dll"), 0x1F},
                   {QStringLiteral("c.dll"), 0},
                   {QStringLiteral("d.dll"), 0xAB}};
    // The byte-order mark is dropped, so it does not become part of the first path.
    QTest::newRow("byte-order mark before the first path")
        << QChar(0xFEFF) + QStringLiteral("a.dll,1\n") << KCrcMap{{QStringLiteral("a.dll"), 1}};
    QTest::newRow("paths beyond Latin-1")
        << QStringLiteral("插件\\") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(".dll,9\n")
        << KCrcMap{{QStringLiteral("插件\\") + QString::fromUcs4(U"\U0001F600") +
                        QStringLiteral(".dll"),
                    9}};
    QTest::newRow("empty") << QString() << KCrcMap();
}

void TestCrcMap::parsesLines()
{
    QFETCH(QString, text);
    QFETCH(KCrcMap, map);
    bool matched = false;
    QCOMPARE(readInBlocks(utf16le(text), 4096, &matched), map);
    QVERIFY(matched);
}

// A line, a code unit or a surrogate pair cut by a block end is continued with the next block.
void TestCrcMap::blockCutsDoNotMatter()
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("office6\\addons\\lumo\\文件%1").arg(i) +
                QString::fromUcs4(U"\U0001F600") + QStringLiteral(".dll,%1\r\n").arg(i, 0, 16);
    const QByteArray content = utf16le(text);
    const KCrcMap whole = readInBlocks(content, content.size());
    QCOMPARE(whole.size(), 40);
    // Odd sizes split code units in half, and sizes 1 to 3 also split the surrogate pair in every
    // line, yet each must give the same 40 entries.
    for (const int blockSize : {1, 2, 3, 5, 7, 64, 4095, 4096})
        QCOMPARE(readInBlocks(content, blockSize), whole);
}

void TestCrcMap::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("entries");

    const QByteArray content = utf16le(QStringLiteral("a.dll,1\r\nb.dll,2\r\n"));
    // Longer than one read block, with lines across the block ends.
    QString longText;
    for (int i = 0; i < 500; ++i)
        longText += QStringLiteral("office6\\addons\\cef\\file%1.dll,%2\r\n").arg(i).arg(i, 8, 16);
    const QByteArray longContent = utf16le(longText);

    QTest::newRow("two lines") << content + trailerOf(content) << true << 2;
    QTest::newRow("several blocks") << longContent + trailerOf(longContent) << true << 500;
    QTest::newRow("written by the encoder")
        << KCrcMapReader::encode({{QStringLiteral("x.exe"), 0xDEADBEEF}}) << true << 1;
    // Every failing row expects zero entries, so `load` leaves the map empty rather than partly
    // filled. The trailer-only row fails because an empty text has no lines.
    QTest::newRow("trailer does not match") << content + trailerOf(content, 1) << false << 0;
    // Without a trailer, the last four text bytes are taken as one, which does not match.
    QTest::newRow("trailer cut off") << content << false << 0;
    QTest::newRow("shorter than a trailer") << QByteArray(3, '\0') << false << 0;
    QTest::newRow("trailer only") << trailerOf(QByteArray()) << false << 0;
    const QByteArray unusable = utf16le(QStringLiteral("no fields\r\n"));
    QTest::newRow("no usable line") << unusable + trailerOf(unusable) << false << 0;
}

void TestCrcMap::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loaded);
    QFETCH(int, entries);

    const QString path = m_dir.filePath(QStringLiteral("crcmap.dat"));
    QVERIFY(writeFile(path, bytes));
    // The stale entry shows that `load` replaces the map's contents instead of adding to them.
    KCrcMap map{{QStringLiteral("stale"), 1}};
    QCOMPARE(KCrcMapReader::load(path, map), loaded);
    QCOMPARE(map.size(), entries);
    // A missing file also fails and empties a map that was just loaded.
    QVERIFY(!KCrcMapReader::load(m_dir.filePath(QStringLiteral("missing.dat")), map));
    QVERIFY(map.isEmpty());
}

void TestCrcMap::fileCrc32()
{
    // The check value of the standard CRC-32, and a file longer than one read block.
    QByteArray large(700 * 1024, Qt::Uninitialized);
    for (int i = 0; i < large.size(); ++i)
        large[i] = char(i * 131 % 251);
    quint32 largeCrc = 0;
    // Chaining `crc32Update` over 1000-byte pieces from a start of 0 must equal the sum of the
    // whole file.
    for (int at = 0; at < large.size(); at += 1000)
        largeCrc = filecrc::crc32Update(largeCrc, large.constData() + at,
                                        std::size_t(qMin(1000, large.size() - at)));
    const QString check = m_dir.filePath(QStringLiteral("check"));
    const QString big = m_dir.filePath(QStringLiteral("big"));
    QVERIFY(writeFile(check, "123456789"));
    QVERIFY(writeFile(big, large));
    QCOMPARE(filecrc::fileCrc32(check), 0xCBF43926u);
    QCOMPARE(filecrc::fileCrc32(big), largeCrc);
    // A missing path and a directory both give 0 instead of failing.
    QCOMPARE(filecrc::fileCrc32(m_dir.filePath(QStringLiteral("missing"))), 0u);
    QCOMPARE(filecrc::fileCrc32(m_dir.path()), 0u);
}

void TestCrcMap::sequenceOfFiles()
{
    // More files and blocks than the reader keeps ahead, so that it waits for the sums.
    QStringList paths;
    QVector<quint32> single;
    for (int i = 0; i < 12; ++i) {
        // File i is i thirds of a read block long, so file 0 is empty and file 11 spans nearly
        // four blocks.
        QByteArray bytes(int(filecrc::kReadBlockSize / 3) * i, Qt::Uninitialized);
        for (int at = 0; at < bytes.size(); ++at)
            bytes[at] = char((at + i) * 7 % 253);
        paths.append(m_dir.filePath(QStringLiteral("sequence%1").arg(i)));
        QVERIFY(writeFile(paths.last(), bytes));
    }
    // After both insertions, index 3 is a missing path and index 7 the directory, giving 14 paths
    // whose sums must be 0, as `fileCrc32` gives.
    paths.insert(3, m_dir.filePath(QStringLiteral("missing")));
    paths.insert(7, m_dir.path());
    for (const QString &path : qAsConst(paths))
        single.append(filecrc::fileCrc32(path));

    KFileCrcSequence sequence(paths);
    QVector<quint32> crcs;
    // `next` returns false once every path is done, which ends the loop.
    for (quint32 crc = 0; sequence.next(crc);)
        crcs.append(crc);
    QCOMPARE(crcs, single);
    QCOMPARE(crcs.at(3), 0u);
    QCOMPARE(crcs.at(7), 0u);

    // Left before its end, the sequence stops its reader, whether it waits or still reads.
    for (int taken = 0; taken < 3; ++taken) {
        // The sequence is destroyed after taking 0, 1 or 2 sums, while its reader is still busy.
        // The test only ends if that destruction returns.
        KFileCrcSequence partial(paths);
        quint32 crc = 0;
        for (int i = 0; i < taken; ++i) {
            QVERIFY(partial.next(crc));
            QCOMPARE(crc, single.at(i));
        }
    }
}

QTEST_GUILESS_MAIN(TestCrcMap)
#include "test_crcmap.moc"
