#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The command line of the process, read once into a case-insensitive switch map.
//
// Every argument, the program path included, is a switch when it has at least 2 characters
// and starts with "/" or "-". A switch of 4 or more characters splits at its first "=", or
// when it has none at its first ":"; shorter switches never split ("/a=" is the key "a=").
// Keys are lower-cased, values keep their case, and a later switch replaces an earlier one.
// On Linux an absolute program path therefore adds a key of its own, which nothing asks for.
class KLaunchParameters
{
public:
    // Built on first use (thread-safe) from the arguments the process received, read from the
    // system rather than from the application object, so it also works before one exists.
    // Its Config.ini is the one beside the executable, resolved when `source` needs it.
    static const KLaunchParameters &instance();

    // For tests and other callers with a command line of their own: the arguments as the
    // process would receive them (the program path first) and the Config.ini to fall back on
    // (empty: the one beside the executable).
    KLaunchParameters(const QStringList &arguments, const QString &configIniPath);

    // Asked keys are lower-cased too, so letter case never matters.
    bool hasKey(const QString &key) const;
    QString value(const QString &key) const; // empty when absent

    bool isPlugin() const;      // "plugin" present
    QString launchKind() const; // "Plugin" or "CustomerService"
    bool isAutoStart() const;   // "plugin" present and "manualStart" absent
    // The "start_from" value, even when empty; without the switch, Config.ini's
    // "client/start_from", else "Unknown".
    QString source() const;
    QString feedbackParam() const; // "feedback_param", or "Unknown" when empty or absent

    const QMap<QString, QString> &switches() const { return m_switches; }

private:
    QMap<QString, QString> m_switches;
    QString m_configIniPath;
};
