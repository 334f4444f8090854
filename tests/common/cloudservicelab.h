#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QThread>

#include "host/knetworkutils.h"
#include "host/kprocessutils.h"
#include "runtime/kcommonsettings.h"
#include "tests/common/suitesim.h"

// The suite's cloud service and its launcher, played by copies of the suite simulator.
//
// A simulated suite process is written "<executable> <token>...":
//   imp, runner, lumodesk  load "orvocloudsvrimp.dll", "kpluginrunner.dll", "lumodesk.dll"
//   mutex                  takes the service mutex "__#_LUMO_MUTEX_KEY_#__"
//   switch                 puts "/lumodesk" on its command line
//   talks                  connects to the lab's TCP server and sends data every 200 ms
//   delay=MS               waits MS milliseconds before any of the above but the switch
//   healthy                all of imp, runner, lumodesk, mutex, switch and talks
//
// The suite's install root is set to "<folder>/office6", so the program finds the launcher
// stand-in at "<folder>/vexlaunch.exe". The lab kills every process started from its folder,
// the detached ones included, when it goes and on killAll().
class CloudServiceLab
{
public:
    CloudServiceLab()
    {
        QDir(m_sim.dir()).mkpath(QStringLiteral("office6"));
        tessrt::KCommonSettings settings;
        settings.setValue(QStringLiteral("InstallRoot"), installRoot());
        m_server.listen(QHostAddress(address()));
    }

    ~CloudServiceLab() { killAll(); }

    CloudServiceLab(const CloudServiceLab &) = delete;
    CloudServiceLab &operator=(const CloudServiceLab &) = delete;

    QString dir() const { return m_sim.dir(); }
    QString installRoot() const { return m_sim.dir() + QStringLiteral("/office6"); }
    SuiteSim &sim() { return m_sim; }

    // The simulator's arguments for the tokens of a process description.
    QStringList arguments(const QStringList &tokens)
    {
        QStringList first;
        QStringList setup;
        for (const QString &token : tokens) {
            if (token == QLatin1String("healthy")) {
                first << QStringLiteral("/lumodesk");
                for (const char *part : {"imp", "runner", "lumodesk", "mutex", "talks"})
                    setup << setupArguments(QLatin1String(part));
            } else if (token == QLatin1String("switch")) {
                first << QStringLiteral("/lumodesk");
            } else if (token.startsWith(QLatin1String("delay="))) {
                first << QStringLiteral("--delay") << token.mid(6);
            } else {
                setup << setupArguments(token);
            }
        }
        return first + setup;
    }

    // Starts a simulated suite process as the test's child; its pid, 0 when it failed.
    quint32 start(const QString &description)
    {
        QStringList tokens = description.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString executable = tokens.takeFirst();
        return m_sim.start(executable, arguments(tokens));
    }

    // What the launcher stand-in does when the program starts it: it waits `launcherDelayMs`,
    // then starts the service `serviceDescription` as its child and stays while the test runs.
    void planLauncher(const QString &serviceDescription, int launcherDelayMs = 0)
    {
        QStringList tokens = serviceDescription.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString service = m_sim.executable(tokens.takeFirst());
        m_sim.executable(QStringLiteral("vexlaunch.exe"));
        const QStringList lines = QStringList{QStringLiteral("--outlive-parent"),
                                              QStringLiteral("--watch-pid"),
                                              QString::number(QCoreApplication::applicationPid()),
                                              QStringLiteral("--log"),
                                              launcherLog(),
                                              QStringLiteral("--delay"),
                                              QString::number(launcherDelayMs),
                                              QStringLiteral("--exec-child"),
                                              service} +
                                  arguments(tokens);
        QFile file(m_sim.dir() + QStringLiteral("/vexlaunch.exe.options"));
        if (file.open(QIODevice::WriteOnly))
            file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    // The launcher stand-in started by the test itself, with the service `serviceDescription`
    // as its child; the service's pid (0 on failure), the launcher's in `launcherPid`.
    quint32 startUnderLauncher(const QString &serviceDescription, quint32 *launcherPid)
    {
        QStringList tokens = serviceDescription.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString service = m_sim.executable(tokens.takeFirst());
        const int linesBefore = m_sim.lines().size();
        *launcherPid =
            m_sim.start(QStringLiteral("vexlaunch.exe"),
                        QStringList{QStringLiteral("--exec-child"), service} + arguments(tokens));
        const QList<QByteArray> lines = m_sim.lines().mid(linesBefore);
        for (const QByteArray &line : lines) {
            if (line.startsWith("child "))
                return line.mid(6).toUInt();
        }
        return 0;
    }

    // The argument lists the planned launcher was started with, one per start.
    QList<QStringList> launcherStarts() const
    {
        QList<QStringList> starts;
        QFile file(launcherLog());
        if (!file.open(QIODevice::ReadOnly))
            return starts;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
            fields.removeFirst(); // pid
            starts.append(fields.mid(0, fields.indexOf(QStringLiteral("--outlive-parent"))));
        }
        return starts;
    }

    // Kills every process that runs from the lab's folder, waits until none is left alive, and
    // takes the launcher away with its plan.
    void killAll()
    {
        QDeadlineTimer deadline(10000);
        for (QVector<quint32> alive = ownProcesses(); !alive.isEmpty(); alive = ownProcesses()) {
            for (const quint32 pid : alive)
                processutils::terminateProcessById(pid, false, 0);
            if (deadline.hasExpired())
                break;
            QThread::msleep(20);
        }
        // The next test plans its own launcher, or has none.
        QFile::remove(m_sim.dir() + QStringLiteral("/vexlaunch.exe"));
        QFile::remove(m_sim.dir() + QStringLiteral("/vexlaunch.exe.options"));
        QFile::remove(launcherLog());
    }

private:
    static QString address()
    {
        const QString configured = qEnvironmentVariable("NIMBREL_TEST_ADAPTER");
        if (!configured.isEmpty())
            return configured;
        QStringList adapters;
        processutils::adapterIpv4Addresses(adapters);
        return adapters.value(0, QStringLiteral("127.0.0.1"));
    }

    QString launcherLog() const { return m_sim.dir() + QStringLiteral("/launcher.log"); }

    QStringList setupArguments(const QString &token)
    {
        const auto load = [this](const char *name) {
            return QStringList{QStringLiteral("--load"), m_sim.module(QLatin1String(name))};
        };
        if (token == QLatin1String("imp"))
            return load("orvocloudsvrimp.dll");
        if (token == QLatin1String("runner"))
            return load("kpluginrunner.dll");
        if (token == QLatin1String("lumodesk"))
            return load("lumodesk.dll");
        if (token == QLatin1String("mutex"))
            return {QStringLiteral("--mutex"), QStringLiteral("__#_LUMO_MUTEX_KEY_#__")};
        if (token == QLatin1String("talks"))
            return {QStringLiteral("--connect"),
                    QStringLiteral("%1:%2").arg(address()).arg(m_server.serverPort()),
                    QStringLiteral("--send"),
                    QStringLiteral("hello"),
                    QStringLiteral("--send-every"),
                    QStringLiteral("200")};
        return {};
    }

    // Living processes whose executable lies in the lab's folder; a zombie maps nothing.
    QVector<quint32> ownProcesses() const
    {
        QVector<quint32> own;
        processutils::ProcessMap processes;
        processutils::processIdsByName(processes);
        const QString folder = m_sim.dir() + QLatin1Char('/');
        for (const QVector<quint32> &ids : qAsConst(processes)) {
            for (const quint32 pid : ids) {
                if (!processutils::findModulePath(pid, folder).isEmpty())
                    own.append(pid);
            }
        }
        return own;
    }

    SuiteSim m_sim;
    QTcpServer m_server;
};
