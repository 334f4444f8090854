/*
 * Parses a command line into a map from lower-cased switch keys to values, and answers launch
 * questions from that map. The process-wide instance reads its arguments from the platform once.
 * `source` falls back to Config.ini, which it reads on each call.
 */
#include "config/klaunchparameters.h"

#include <string>
#include <utility>
#include <vector>

#include <QSettings>

#include "config/kconfigini.h"
#include "platform/processcommandline.h"

namespace {

bool isSwitch(const QString &argument)
{
    return argument.size() >= 2 &&
           (argument.at(0) == QLatin1Char('/') || argument.at(0) == QLatin1Char('-'));
}

// Key (case kept) and value of a switch.
std::pair<QString, QString> splitSwitch(const QString &argument)
{
    // Switches shorter than 4 characters keep any separator in their key. An "=" anywhere wins
    // over an earlier ":", so "/a:b=c" gives the key "a:b" and the value "c".
    if (argument.size() >= 4) {
        int separator = argument.indexOf(QLatin1Char('='));
        if (separator < 0)
            separator = argument.indexOf(QLatin1Char(':'));
        // A separator right after the prefix, as in "/=abc", gives an empty key and the value
        // "abc".
        if (separator > 0)
            return {argument.mid(1, separator - 1), argument.mid(separator + 1)};
    }
    return {argument.mid(1), QString()};
}

QStringList processArguments()
{
    QStringList arguments;
    for (const std::string &argument : platform::processCommandLine())
        arguments.append(QString::fromStdString(argument));
    return arguments;
}

} // namespace

const KLaunchParameters &KLaunchParameters::instance()
{
    // An empty Config.ini path makes `source` find the file beside the executable at the time it
    // is asked.
    static const KLaunchParameters parameters(processArguments(), QString());
    return parameters;
}

KLaunchParameters::KLaunchParameters(const QStringList &arguments, const QString &configIniPath)
    : m_configIniPath(configIniPath)
{
    for (const QString &argument : arguments) {
        if (!isSwitch(argument))
            continue;
        const auto [key, value] = splitSwitch(argument);
        // Keys are lower-cased on insert, and hasKey and value lower-case theirs too, so letter
        // case never matters. A repeated key keeps its last value.
        m_switches.insert(key.toLower(), value);
    }
}

bool KLaunchParameters::hasKey(const QString &key) const
{
    return m_switches.contains(key.toLower());
}

QString KLaunchParameters::value(const QString &key) const
{
    return m_switches.value(key.toLower());
}

bool KLaunchParameters::isPlugin() const
{
    return hasKey(QStringLiteral("plugin"));
}

QString KLaunchParameters::launchKind() const
{
    return isPlugin() ? QStringLiteral("Plugin") : QStringLiteral("CustomerService");
}

bool KLaunchParameters::isAutoStart() const
{
    return isPlugin() && !hasKey(QStringLiteral("manualStart"));
}

QString KLaunchParameters::source() const
{
    const QString key = QStringLiteral("start_from");
    // A start_from switch that is present but empty is returned as it is, and Config.ini is not
    // consulted.
    if (hasKey(key))
        return value(key);
    const QString path = m_configIniPath.isEmpty() ? config::configIniPath() : m_configIniPath;
    if (path.isEmpty())
        return QStringLiteral("Unknown");
    // A new QSettings is built on each call; a missing file or key yields "Unknown".
    const QSettings config(path, QSettings::IniFormat);
    return config.value(QStringLiteral("client/start_from"), QStringLiteral("Unknown")).toString();
}

QString KLaunchParameters::feedbackParam() const
{
    const QString param = value(QStringLiteral("feedback_param"));
    return param.isEmpty() ? QStringLiteral("Unknown") : param;
}
