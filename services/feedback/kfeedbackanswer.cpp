/*
 * Validates a downloaded feedback configuration member by member before reading anything from it,
 * so a single member of the wrong type rejects the whole answer instead of being read as a
 * default. The helpers only test types and ranges. parse() then reads the values, and each element
 * of "data" becomes a FeedbackEntry through entryOf().
 */
#include "services/feedback/kfeedbackanswer.h"

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/kdiagnosistranslate.h"

namespace {

// JSON numbers arrive as doubles: 3.0 passes, 3.5 fails the floor test and 3e10 fails the range
// test, so a later toInt() reads the value unchanged.
bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::floor(number) == number && number >= std::numeric_limits<int>::min() &&
           number <= std::numeric_limits<int>::max();
}

bool isTextOrMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isString();
}

bool isIntegerOrMissing(const QJsonValue &value)
{
    return value.isUndefined() || isInteger(value);
}

// Every member's type is checked before any is read, so a "level" of "high" rejects the entry
// instead of reading as 0.
std::optional<FeedbackEntry> entryOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const char *const texts[] = {"type", "detail", "ext", "url"};
    for (const char *key : texts) {
        if (!isTextOrMissing(object.value(QLatin1String(key))))
            return std::nullopt;
    }
    if (!isIntegerOrMissing(object.value(QLatin1String("level"))))
        return std::nullopt;
    FeedbackEntry entry;
    entry.problem = KDiagnosisTranslate::instance().problemByName(
        object.value(QLatin1String("type")).toString());
    // A missing "level" is undefined, and toInt reads it as 0.
    entry.level = object.value(QLatin1String("level")).toInt();
    entry.detail = object.value(QLatin1String("detail")).toString();
    entry.ext = object.value(QLatin1String("ext")).toString();
    entry.url = object.value(QLatin1String("url")).toString();
    return entry;
}

// A missing "data" counts as no entries. One bad element fails the whole array; `entries` may
// already hold the earlier elements, but parse() then drops the answer.
bool readEntries(const QJsonValue &data, QVector<FeedbackEntry> &entries)
{
    if (data.isUndefined())
        return true;
    if (!data.isArray())
        return false;
    for (const QJsonValue &value : data.toArray()) {
        const auto entry = entryOf(value);
        if (!entry)
            return false;
        entries.append(*entry);
    }
    return true;
}

} // namespace

std::optional<KFeedbackAnswer> KFeedbackAnswer::parse(const QByteArray &body)
{
    // The size is checked before fromJson, so an oversized body is never parsed.
    if (body.size() > kMaxSize)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue ttl = object.value(QLatin1String("ttl"));
    const QJsonValue version = object.value(QLatin1String("version"));
    // ttl.toInt() on a missing "ttl" gives 0, so the non-negative test passes when it is absent; a
    // "ttl" of -1 fails.
    if (!isInteger(version) || !isIntegerOrMissing(ttl) || ttl.toInt() < 0 ||
        !isTextOrMissing(object.value(QLatin1String("url"))) ||
        !isTextOrMissing(object.value(QLatin1String("default"))))
        return std::nullopt;
    KFeedbackAnswer answer;
    if (!readEntries(object.value(QLatin1String("data")), answer.entries))
        return std::nullopt;
    if (!ttl.isUndefined())
        answer.ttl = ttl.toInt();
    answer.version = version.toInt();
    answer.url = object.value(QLatin1String("url")).toString();
    answer.defaultUrl = object.value(QLatin1String("default")).toString();
    return answer;
}
