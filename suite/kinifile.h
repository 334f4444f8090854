#pragma once

#include <QHash>
#include <QString>

// The entries of an INI file as the Windows profile functions see them: "[group]" lines,
// "key=value" lines with both sides trimmed and one pair of surrounding double quotes taken off
// the value, ';' comment lines, and group and key names without regard to case. The first of
// repeated entries counts; lines before the first group belong to none and are skipped.
// UTF-8 (with or without its byte-order mark) and UTF-16LE with its byte-order mark.
class KIniFile
{
public:
    // Reads the file; false, with no entries, when it cannot be read.
    bool load(const QString &path);

    // Reads the bytes of such a file, decoding them as load() does.
    void parse(const QByteArray &bytes);

    // Reads text already decoded.
    void parse(const QString &text);

    // The value of "group/key"; a null text when there is none.
    QString value(const QString &group, const QString &key) const;
    bool contains(const QString &group, const QString &key) const;

    // Every entry, under its name folded by entryName().
    const QHash<QString, QString> &entries() const;

    // The folded "group/key" name of an entry.
    static QString entryName(const QString &group, const QString &key);

private:
    QHash<QString, QString> m_entries;
};
