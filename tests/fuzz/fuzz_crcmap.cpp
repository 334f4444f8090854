// The installation's file checksum list: UTF-16LE lines of "path,crc", then a CRC-32 trailer,
// parsed while it is read in blocks cut anywhere.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "suite/kcrcmapreader.h"
#include "suite/kfilecrc.h"
#include "tests/fuzz/fuzzsupport.h"

namespace {

// The map of `content` fed in blocks of the sizes `cut` gives in turn, with its true trailer.
KCrcMap readInBlocks(const QByteArray &content, const QByteArray &cut)
{
    KCrcMapReader reader;
    qsizetype at = 0;
    for (int i = 0; at < content.size(); ++i) {
        const qsizetype block =
            cut.isEmpty() ? content.size() : 1 + quint8(cut.at(i % cut.size())) % 13;
        const qsizetype size = qMin(block, content.size() - at);
        reader.feed(content.constData() + at, size);
        at += size;
    }
    const quint32 crc = filecrc::crc32Update(0, content.constData(), std::size_t(content.size()));
    fuzzCheck(reader.finish(crc), "the true trailer matches");
    return reader.map();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));

    // As the file on disk, its last four bytes the trailer.
    FuzzScratch &scratch = FuzzScratch::instance();
    KCrcMap loaded;
    if (scratch.write(QStringLiteral("crcmap.dat"), bytes) &&
        KCrcMapReader::load(scratch.path(QStringLiteral("crcmap.dat")), loaded))
        fuzzCheck(!loaded.isEmpty() && bytes.size() >= 4, "a loaded list has entries");

    // However the content is cut into blocks, it reads the same.
    const KCrcMap whole = readInBlocks(bytes, QByteArray());
    fuzzCheck(readInBlocks(bytes, bytes) == whole, "blocks cut anywhere read the same");

    // What was read, written again, reads back the same; a byte-order mark at the start of the
    // first path would be taken for the file's own.
    QList<QPair<QString, quint32>> entries;
    for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
        fuzzCheck(!it.key().contains(QLatin1Char(',')) && !it.key().contains(QLatin1Char('\n')),
                  "a path holds no separator");
        entries.append({it.key(), it.value()});
    }
    if (!entries.isEmpty() && entries.first().first.startsWith(QChar(0xFEFF)))
        return 0;
    const QByteArray encoded = KCrcMapReader::encode(entries);
    fuzzCheck(readInBlocks(encoded.left(encoded.size() - 4), QByteArray()) == whole,
              "an encoded list reads back the same");
    return 0;
}
