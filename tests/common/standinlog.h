#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

// What the telemetry stand-in wrote into its data directory, one object per call.
inline QList<QJsonObject> readStandInLog(const QString &dataDirectory)
{
    QList<QJsonObject> calls;
    QFile file(QDir(dataDirectory).filePath(QStringLiteral("vedide-events.jsonl")));
    // A missing or unreadable log gives an empty list, the same as no calls.
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Skips the empty piece after the final newline; a line that is not a JSON object still
        // adds an empty object.
        if (!line.isEmpty())
            calls.append(QJsonDocument::fromJson(line).object());
    }
    return calls;
}

inline QList<QJsonObject> callsNamed(const QList<QJsonObject> &calls, const QString &name)
{
    QList<QJsonObject> found;
    for (const QJsonObject &call : calls) {
        // Compares the "call" field exactly; a call without it reads as an empty string.
        if (call.value(QStringLiteral("call")).toString() == name)
            found.append(call);
    }
    return found;
}

// "key=value" texts of a [[key, value], ...] array, in its order.
inline QStringList pairTexts(const QJsonValue &pairs)
{
    QStringList texts;
    // A pair shorter than two elements gives empty strings for the missing parts, so ["a"] yields
    // "a=".
    for (const QJsonValue &pair : pairs.toArray())
        texts.append(pair.toArray().at(0).toString() + QLatin1Char('=') +
                     pair.toArray().at(1).toString());
    return texts;
}

inline QStringList pairKeys(const QJsonValue &pairs)
{
    QStringList keys;
    for (const QJsonValue &pair : pairs.toArray())
        keys.append(pair.toArray().at(0).toString());
    return keys;
}
