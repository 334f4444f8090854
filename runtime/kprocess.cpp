/*
 * Starts detached processes and decides whether an address may be handed to a browser. checkUrl
 * refuses in stages, cheapest first: empty or blank text, then a strict parse, then the scheme and
 * the host.
 */
#include "runtime/kprocess.h"

#include <algorithm>

#include <QProcess>
#include <QUrl>

namespace tessrt {
namespace ksafe {

namespace {

bool hasBlankOrControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control ||
               c.category() == QChar::Other_Format;
    });
}

} // namespace

bool KProcess::StartDetach(const QString &program, const QStringList &arguments,
                           const QString &workingDirectory, qint64 *pid)
{
    return QProcess::startDetached(program, arguments, workingDirectory, pid);
}

bool KProcess::checkUrl(const QString &address)
{
    if (address.isEmpty() || hasBlankOrControl(address))
        return false;
    const QUrl url(address, QUrl::StrictMode);
    // A relative URL has no scheme, so text such as "host/page" is refused here.
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return !url.host().isEmpty();
}

} // namespace ksafe
} // namespace tessrt
