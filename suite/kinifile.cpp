/*
 * Parses INI text into a hash under case-folded "group/key" names: decode() picks the encoding
 * from a byte-order mark, parse() splits lines, and lookups fold their arguments the same way.
 */
#include "suite/kinifile.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QString decode(const QByteArray &bytes)
{
    // An odd trailing byte after the mark is lost to the halving.
    if (bytes.startsWith("\xFF\xFE")) {
        const QByteArray units = bytes.mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(units.constData()),
                                  units.size() / 2);
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

QString unquoted(const QString &value)
{
    // A value of just two quotes becomes empty; a lone quote stays.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

bool KIniFile::load(const QString &path)
{
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parse(file.readAll());
    return true;
}

void KIniFile::parse(const QByteArray &bytes)
{
    parse(decode(bytes));
}

void KIniFile::parse(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    m_entries.clear();
    QString group;
    bool inGroup = false;
    for (const QString &rawLine : text.split(lineBreak)) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int end = line.indexOf(QLatin1Char(']'));
            // Without ']' the rest of the line is the name; text after ']' is ignored.
            group = (end < 0 ? line.mid(1) : line.mid(1, end - 1)).trimmed();
            inGroup = true;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || equals < 0)
            continue;
        const QString name = entryName(group, line.left(equals).trimmed());
        // QHash::insert would replace, so this check keeps the first value.
        if (!m_entries.contains(name))
            m_entries.insert(name, unquoted(line.mid(equals + 1).trimmed()));
    }
}

QString KIniFile::value(const QString &group, const QString &key) const
{
    return m_entries.value(entryName(group, key));
}

bool KIniFile::contains(const QString &group, const QString &key) const
{
    return m_entries.contains(entryName(group, key));
}

const QHash<QString, QString> &KIniFile::entries() const
{
    return m_entries;
}

QString KIniFile::entryName(const QString &group, const QString &key)
{
    // KProductConfig::entry() folds its path the same way, so "SUPPORT/key" and "Support/Key" find
    // the same entry.
    return QString(group + QLatin1Char('/') + key).toCaseFolded();
}
