/*
 * Builds the signed HTTPDNS request and reads its answer. signRequest hashes the form body with
 * MD5, then hashes the application secret, that digest, the content type and the date with SHA-1,
 * and puts the application id in front. parseAnswer refuses the whole answer at the first
 * malformed element, so a caller merges either every host of an answer or none.
 */
#include "diagnosis/network/khttpdns.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace httpdns {

namespace {

const char kApplicationId[] = "orvopc";
// The service's shared secret for this application.
const char kApplicationSecret[] = "5ec3019ee82e371da86799faa57965ad";
const char kFormContentType[] = "application/x-www-form-urlencoded";

QByteArray hexDigest(const QByteArray &data, QCryptographicHash::Algorithm algorithm)
{
    // toHex gives lower-case hexadecimal, the form used both for the MD5 field and inside the
    // signature.
    return QCryptographicHash::hash(data, algorithm).toHex();
}

// A member that is missing counts as empty; one of another type spoils the answer.
std::optional<QString> textMember(const QJsonObject &object, const QString &name)
{
    // A JSON null is present but is not a string, so it spoils the answer rather than counting as
    // empty.
    const QJsonValue value = object.value(name);
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool isHostName(const QString &domain)
{
    // Only empty names and path separators are refused; any other text, spaces included, passes
    // and becomes a key of the map exactly as written.
    return !domain.isEmpty() && !domain.contains(QLatin1Char('/')) &&
           !domain.contains(QLatin1Char('\\'));
}

} // namespace

SignedRequest signRequest(const QStringList &hosts, const QDateTime &date)
{
    SignedRequest request;
    // The hosts are joined as given, with no URL encoding; for example {"a.com", "b.com"} gives
    // "domain=a.com,b.com".
    request.body = QByteArrayLiteral("domain=") + hosts.join(QLatin1Char(',')).toUtf8();
    request.contentMd5 = hexDigest(request.body, QCryptographicHash::Md5);
    request.contentType = kFormContentType;
    request.date = date.toString(Qt::TextDate).toUtf8();
    // The parts are concatenated with no separators, in this order, so changing the order, the
    // date format or the digest's case changes the signature.
    const QByteArray signedText =
        kApplicationSecret + request.contentMd5 + request.contentType + request.date;
    request.authorization =
        QByteArray(kApplicationId) + ':' + hexDigest(signedText, QCryptographicHash::Sha1);
    return request;
}

std::optional<QMap<QString, QStringList>> parseAnswer(const QByteArray &body)
{
    // Checked before parsing, so an oversized body is never handed to the JSON parser.
    if (body.size() > kMaxAnswerBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QMap<QString, QStringList> addresses;
    for (const QJsonValue &element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const auto domain = textMember(object, QStringLiteral("domain"));
        const auto ip = textMember(object, QStringLiteral("ip"));
        const auto ispip = textMember(object, QStringLiteral("ispip"));
        if (!domain || !ip || !ispip || !isHostName(*domain))
            return std::nullopt;
        // operator[] creates the entry even when both ip and ispip are empty, so such a host still
        // appears with an empty list. A domain repeated in the answer appends to the same list.
        QStringList &list = addresses[*domain];
        if (!ispip->isEmpty())
            list.append(*ispip);
        if (!ip->isEmpty())
            list.append(ip->split(QLatin1Char(';')));
    }
    // An empty array gives an empty map, not nullopt.
    return addresses;
}

} // namespace httpdns
