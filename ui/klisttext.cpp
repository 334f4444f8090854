/*
 * Prefixes an entry with its number and a period, or with a bullet.
 */
#include "ui/klisttext.h"

QString numberedText(int index, const QString &text)
{
    return QString::number(index) + QStringLiteral(". ") + text;
}

QString bulletText(const QString &text)
{
    return QChar(0x2022) + QStringLiteral(" ") + text;
}
