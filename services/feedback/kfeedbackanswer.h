#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QVector>

#include "engine/kdiagnosistypes.h"

// One configured feedback target of a problem.
struct FeedbackEntry
{
    KProblemType problem = NoProblem;
    int level = 0; // higher is more important
    QString detail;
    QString ext;
    QString url;
};

// The feedback configuration as the CDN publishes it: a JSON object with "ttl", "version",
// "code", "url", "default" and the entries in "data".
struct KFeedbackAnswer
{
    // The largest answer taken: the configuration is a few kilobytes, so anything this large is
    // not one.
    static constexpr qint64 kMaxSize = 1024 * 1024;

    // Empty when the body is larger than kMaxSize, is no JSON object, or a member has the wrong
    // type: "version" must be an integer; "ttl" (a non-negative integer), "url" and "default"
    // (texts) and "data" (an array of objects whose "level" is an integer and whose "type",
    // "detail", "ext" and "url" are texts) may be missing. "code" is not used. A "type" that
    // names no known problem reads as NoProblem.
    static std::optional<KFeedbackAnswer> parse(const QByteArray &body);

    std::optional<int> ttl;
    int version = 0;
    QString url;
    QString defaultUrl;
    QVector<FeedbackEntry> entries;
};
