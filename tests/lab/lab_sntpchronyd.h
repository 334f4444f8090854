#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace lab {

// A real NTP server on 127.0.0.1: the system's chronyd with a configuration of its own in a
// temporary folder. It serves this machine's clock at stratum 8 and never touches the clock
// (-x); as root it also drops to its own unprivileged user after start.
class SntpChronyd
{
public:
    SntpChronyd();
    ~SntpChronyd();
    SntpChronyd(const SntpChronyd &) = delete;
    SntpChronyd &operator=(const SntpChronyd &) = delete;

    // Full path of chronyd; empty when it is not installed.
    static QString executable();

    // Starts chronyd and waits until it answers as a synchronised server. False when it did
    // not; `why` then tells what went wrong.
    bool start(QString *why = nullptr);
    quint16 port() const;

private:
    // Empty when chronyd serves, else what went wrong.
    QString launch();
    bool prepareFolder();
    bool writeConfig(const QString &path, const QString &stateFolder) const;
    bool waitUntilServing(int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace lab
