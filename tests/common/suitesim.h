#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Starts copies of the suite simulator (tools/suitesim) under suite executable names, such as
// "orvo.exe", from a temporary folder that every user may enter, and kills them all when it
// goes. The simulator's options (see tools/suitesim/main.cpp): --load PATH, --mutex NAME,
// --connect HOST:PORT, --send TEXT, --send-every MS, --window KIND, --spawn-child, --delay MS,
// --log FILE, --exec-child PROGRAM ARGUMENT..., --outlive-parent, --watch-pid PID, and more from
// "<copy>.options"; unknown arguments are kept as they are.
class SuiteSim
{
public:
    SuiteSim()
    {
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
    }

    ~SuiteSim()
    {
        for (const auto &process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    SuiteSim(const SuiteSim &) = delete;
    SuiteSim &operator=(const SuiteSim &) = delete;

    QString dir() const { return m_dir.path(); }

    // Copies `source` into the folder as `name` (once) and returns the copy's path.
    QString copyFile(const QString &source, const QString &name)
    {
        const QString target = m_dir.filePath(name);
        if (!QFile::exists(target)) {
            QFile::copy(source, target);
            QFile::setPermissions(target, QFile::permissions(source) | QFile::ReadOther |
                                              QFile::ExeOther | QFile::ReadOwner);
        }
        return target;
    }

    // The simulator as `exeName` in the folder.
    QString executable(const QString &exeName)
    {
        return copyFile(QStringLiteral(NIMBREL_SUITESIM_PATH), exeName);
    }

    // The project's small shared library as `name` in the folder, for --load.
    QString module(const QString &name)
    {
        return copyFile(QStringLiteral(NIMBREL_SIMMODULE_PATH), name);
    }

    // Starts the simulator as `exeName` with `arguments` and waits until it reports "ready".
    // Returns its pid, 0 when it did not start or failed to set up.
    quint32 start(const QString &exeName, const QStringList &arguments = QStringList(),
                  const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(executable(exeName), arguments);
        if (!process->waitForStarted(10000))
            return 0;
        QProcess *raw = process.get();
        m_processes.push_back(std::move(process));
        while (raw->state() == QProcess::Running) {
            while (raw->canReadLine()) {
                const QByteArray line = raw->readLine().trimmed();
                m_lines.append(line);
                if (line == "ready")
                    return static_cast<quint32>(raw->processId());
            }
            if (!raw->waitForReadyRead(10000))
                break;
        }
        return 0;
    }

    // Lines the started simulators printed before "ready" (such as "child <pid>").
    QList<QByteArray> lines() const { return m_lines; }

    // The state letter of /proc/PID/stat ('T' when stopped, 'Z' for a zombie), or 0.
    static char processState(quint32 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const int nameEnd = text.lastIndexOf(')');
        return nameEnd >= 0 && nameEnd + 2 < text.size() ? text.at(nameEnd + 2) : 0;
    }

    // The QProcess of a started simulator, or null.
    QProcess *process(quint32 pid) const
    {
        for (const auto &process : m_processes) {
            if (static_cast<quint32>(process->processId()) == pid)
                return process.get();
        }
        return nullptr;
    }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QList<QByteArray> m_lines;
};
