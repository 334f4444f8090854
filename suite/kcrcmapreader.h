#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// The installation's file checksum list ("utility\crcmap.dat" under the install root): UTF-16LE
// text, then a 4-byte little-endian trailer that is the CRC-32 of every byte before it. The text
// is split into lines at U+000A and each line into fields at ","; field 1 is a path relative to
// the install root ("\"-separated), field 2 that file's CRC-32 in hexadecimal. A line with fewer
// than two fields is skipped, and so is one whose CRC field is no hexadecimal number: after
// optional blanks and an optional "0x", the leading hexadecimal digits (at most 32 bits) are the
// value and whatever follows them, such as a carriage return, is ignored. A later line for the
// same path replaces the earlier one; a byte-order mark at the start is not part of the first
// path.
using KCrcMap = QMap<QString, quint32>;

// Parses the list while it is read: content comes in blocks cut anywhere (inside a line or a
// UTF-16 code unit), the running CRC-32 follows every byte, and finish() checks the trailer.
class KCrcMapReader
{
public:
    // The next bytes of the content, without the trailer.
    void feed(const char *data, qsizetype size);
    // Parses a last line without line end and compares `trailer` with the CRC-32 of what was
    // fed; on a mismatch the map is emptied. True when the trailer matched.
    bool finish(quint32 trailer);

    const KCrcMap &map() const { return m_map; }

    // Reads the file in 4,096-byte blocks. False, with `map` empty, when the file cannot be read,
    // is shorter than the trailer, its trailer does not match, or no line is usable.
    static bool load(const QString &path, KCrcMap &map);

    // The bytes of a list holding `entries` in the given order, trailer included.
    static QByteArray encode(const QList<QPair<QString, quint32>> &entries);

private:
    void feedUnits(const char16_t *units, qsizetype count);
    void parseLine(QStringView line);

    quint32 m_crc = 0;
    bool m_atStart = true;
    bool m_hasOddByte = false;
    char m_oddByte = 0;
    QString m_partialLine;
    KCrcMap m_map;
};
