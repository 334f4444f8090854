/*
 * Reads the checksum list as a stream: feed() folds raw bytes into the running CRC-32 and pairs
 * them into little-endian UTF-16 units, feedUnits() drops a leading byte-order mark and cuts
 * lines, parseLine() fills the map, and finish() checks the trailer; load() drives this over a
 * file and encode() writes bytes it accepts.
 */
#include "suite/kcrcmapreader.h"

#include <optional>

#include <QFile>
#include <QVarLengthArray>
#include <QtEndian>

#include "suite/kfilecrc.h"

namespace {

constexpr qint64 kBlockSize = 4096;
constexpr qint64 kTrailerSize = 4;
constexpr char16_t kLineEnd = u'\n';
constexpr char16_t kFieldSeparator = u',';
constexpr char16_t kByteOrderMark = 0xFEFF;

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

// The value of the hexadecimal number at the start of `field`; empty when there is none or it
// does not fit in 32 bits.
std::optional<quint32> leadingHex(QStringView field)
{
    qsizetype i = 0;
    while (i < field.size() && isBlank(field.at(i)))
        ++i;
    // The prefix is skipped only when a hex digit follows it, so "0x" alone reads as 0 from its
    // leading '0'.
    if (i + 2 < field.size() && field.at(i) == u'0' &&
        (field.at(i + 1) == u'x' || field.at(i + 1) == u'X') && hexDigit(field.at(i + 2)) >= 0)
        i += 2;
    quint64 value = 0;
    const qsizetype first = i;
    for (; i < field.size() && hexDigit(field.at(i)) >= 0; ++i) {
        value = value * 16 + quint64(hexDigit(field.at(i)));
        // Checked after each digit, so the 64-bit sum cannot overflow; e.g. "1FFFFFFFF" fails at
        // its ninth digit.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (i == first)
        return std::nullopt;
    return quint32(value);
}

} // namespace

void KCrcMapReader::feed(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    // The CRC covers the raw bytes, odd byte and byte-order mark included, so it matches the file
    // as written.
    m_crc = filecrc::crc32Update(m_crc, data, std::size_t(size));
    QVarLengthArray<char16_t, kBlockSize / 2 + 1> units;
    qsizetype next = 0;
    // A byte carried from the previous call is the low half of the first unit; e.g. 0x41 then 0x00
    // gives U+0041.
    if (m_hasOddByte) {
        const char pair[2] = {m_oddByte, data[0]};
        units.append(qFromLittleEndian<char16_t>(pair));
        next = 1;
    }
    const qsizetype whole = (size - next) / 2;
    const qsizetype start = units.size();
    units.resize(start + whole);
    qFromLittleEndian<char16_t>(data + next, whole, units.data() + start);
    next += whole * 2;
    m_hasOddByte = next < size;
    if (m_hasOddByte)
        m_oddByte = data[next];
    feedUnits(units.constData(), units.size());
}

void KCrcMapReader::feedUnits(const char16_t *units, qsizetype count)
{
    // Only the first non-empty batch is checked, so a mark later in the text stays part of its
    // line.
    if (m_atStart && count > 0) {
        m_atStart = false;
        if (units[0] == kByteOrderMark) {
            ++units;
            --count;
        }
    }
    const QStringView text(units, count);
    qsizetype from = 0;
    // Lines end at U+000A only; a preceding carriage return stays in the line, after the CRC
    // digits, where leadingHex() stops.
    for (qsizetype end = text.indexOf(kLineEnd); end >= 0; end = text.indexOf(kLineEnd, from)) {
        if (m_partialLine.isEmpty()) {
            parseLine(text.mid(from, end - from));
        } else {
            m_partialLine.append(text.mid(from, end - from));
            parseLine(m_partialLine);
            m_partialLine.clear();
        }
        from = end + 1;
    }
    m_partialLine.append(text.mid(from));
}

void KCrcMapReader::parseLine(QStringView line)
{
    // The path is everything before the first comma, untrimmed; fields after the second are
    // ignored.
    const qsizetype comma = line.indexOf(kFieldSeparator);
    if (comma < 0)
        return;
    QStringView field = line.mid(comma + 1);
    const qsizetype nextComma = field.indexOf(kFieldSeparator);
    if (nextComma >= 0)
        field = field.left(nextComma);
    if (const auto crc = leadingHex(field))
        m_map.insert(line.left(comma).toString(), *crc);
}

bool KCrcMapReader::finish(quint32 trailer)
{
    if (!m_partialLine.isEmpty())
        parseLine(m_partialLine);
    m_partialLine.clear();
    // On a mismatch the parsed entries are dropped, so map() after a failed finish() is empty.
    if (trailer == m_crc)
        return true;
    m_map.clear();
    return false;
}

bool KCrcMapReader::load(const QString &path, KCrcMap &map)
{
    map.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() < kTrailerSize)
        return false;
    KCrcMapReader reader;
    char block[kBlockSize];
    // A short read just continues; a zero or failed read before the trailer ends with false.
    for (qint64 left = file.size() - kTrailerSize; left > 0;) {
        const qint64 got = file.read(block, qMin(left, kBlockSize));
        if (got <= 0)
            return false;
        reader.feed(block, got);
        left -= got;
    }
    char trailer[kTrailerSize];
    if (file.read(trailer, kTrailerSize) != kTrailerSize ||
        !reader.finish(qFromLittleEndian<quint32>(trailer)))
        return false;
    map = reader.map();
    return !map.isEmpty();
}

QByteArray KCrcMapReader::encode(const QList<QPair<QString, quint32>> &entries)
{
    QString text;
    for (const auto &entry : entries) {
        text += entry.first + QLatin1Char(',') +
                QStringLiteral("%1").arg(entry.second, 8, 16, QLatin1Char('0')).toUpper() +
                QStringLiteral("\r\n");
    }
    // Each unit becomes two little-endian bytes with no byte-order mark; a CRC of 10 is written as
    // "0000000A" and each line ends in "\r\n".
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    const quint32 crc = filecrc::crc32Update(0, bytes.constData(), std::size_t(bytes.size()));
    char trailer[kTrailerSize];
    qToLittleEndian(crc, trailer);
    return bytes + QByteArray(trailer, kTrailerSize);
}
