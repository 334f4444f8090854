#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/common/standinlog.h"

// One start of a program in a network namespace of its own that holds nothing but a loopback
// adapter that is down: no diagnosis reaches any network and no interface moves a byte. Each
// start gets its own data folder, so the telemetry stand-in beside the program writes what
// this start sent into a log of its own. The process is killed when the object goes.
class IsolatedProgram
{
public:
    // Whether this machine lets a test make a network namespace (root or a user namespace).
    static bool isAvailable()
    {
        return QProcess::execute(QStringLiteral("unshare"),
                                 {QStringLiteral("-n"), QStringLiteral("true")}) == 0;
    }

    ~IsolatedProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // `platform` is the Qt platform plug-in ("xcb" for the X server of DISPLAY, "offscreen");
    // empty leaves the program without any display. A `locale` such as "zh_CN.UTF-8" replaces
    // the test's own. A `launcher` other than the namespace without network (a command that
    // runs the program it is given and ends with it, and takes it down when killed) puts the
    // program elsewhere, such as into the healthy lab.
    void start(const QString &program, const QStringList &arguments, const QString &platform,
               const QString &locale = QString(),
               const QStringList &launcher = {QStringLiteral("unshare"), QStringLiteral("-n")})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!locale.isEmpty()) {
            environment.insert(QStringLiteral("LC_ALL"), locale);
            environment.insert(QStringLiteral("LANG"), locale);
        }
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.path());
        // Only a start on the X server sees the X server, so only there can it find another
        // copy's window.
        if (platform != QStringLiteral("xcb"))
            environment.remove(QStringLiteral("DISPLAY"));
        if (platform.isEmpty())
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        else
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        m_process.setProcessEnvironment(environment);
        // unshare executes the program in its own process, so the process is the program.
        m_process.start(launcher.first(), launcher.mid(1) + QStringList{program} + arguments);
    }

    QProcess &process() { return m_process; }

    // The telemetry events this start sent, oldest first.
    QList<QJsonObject> events() const
    {
        return callsNamed(readStandInLog(m_data.filePath(QStringLiteral("Quenlow/orvo/dcsdk"))),
                          QStringLiteral("dc_SendCommonEventInfoc"));
    }

    QList<QJsonObject> eventsNamed(const QString &name) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &event : events()) {
            if (event.value(QStringLiteral("name")).toString() == name)
                found.append(event);
        }
        return found;
    }

    static QString field(const QJsonObject &event, const QString &key)
    {
        for (const QJsonValue &pair : event.value(QStringLiteral("fields")).toArray()) {
            if (pair.toArray().at(0).toString() == key)
                return pair.toArray().at(1).toString();
        }
        return QString();
    }

private:
    QTemporaryDir m_data;
    QProcess m_process;
};
