#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The HTTPDNS exchange: a signed form POST naming the service hosts, answered with their
// addresses as JSON.
namespace httpdns {

// An answer larger than this is not read.
constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

struct SignedRequest
{
    QByteArray body;          // "domain=" and the hosts joined by ","
    QByteArray contentMd5;    // lower-case hexadecimal MD5 of the body
    QByteArray contentType;   // "application/x-www-form-urlencoded"
    QByteArray date;          // the local time in Qt's TextDate form
    QByteArray authorization; // "orvopc:" + lower-case hexadecimal SHA-1 of the signed texts
};

// The request for `hosts` (in the order given) at the local time `date`.
SignedRequest signRequest(const QStringList &hosts, const QDateTime &date);

// The addresses of an answer by host, each host's "ispip" first and then the pieces of its
// "ip" split at ";" (empty pieces kept). Empty when the answer is not to be trusted as a
// whole: larger than kMaxAnswerBytes, not JSON, not an array, an element that is not an
// object, a member "domain", "ip" or "ispip" that is not a string (a missing one counts as
// empty), or a domain that is empty or holds a path separator.
std::optional<QMap<QString, QStringList>> parseAnswer(const QByteArray &body);

} // namespace httpdns
