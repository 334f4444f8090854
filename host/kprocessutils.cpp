#include "host/kprocessutils.h"

#include "platform/processes.h"

namespace processutils {
namespace {

// The first module path that contains `text`; nothing when none does or the modules cannot be
// listed.
std::optional<QString> firstModuleContaining(quint32 pid, const QString &text)
{
    const auto paths = platform::process::modulePaths(pid);
    if (!paths)
        return std::nullopt;
    for (const std::string &path : *paths) {
        const QString modulePath = QString::fromStdString(path);
        if (modulePath.contains(text, Qt::CaseSensitive))
            return modulePath;
    }
    return std::nullopt;
}

} // namespace

bool processIdsByName(ProcessMap &map)
{
    const auto entries = platform::process::snapshot();
    if (!entries)
        return false;
    for (const platform::process::ProcessEntry &entry : *entries)
        map[QString::fromStdString(entry.exeName)].append(entry.pid);
    return true;
}

QStringList modulePaths(quint32 pid)
{
    QStringList paths;
    if (pid == 0)
        return paths;
    for (const std::string &path :
         platform::process::modulePaths(pid).value_or(std::vector<std::string>()))
        paths.append(QString::fromStdString(path));
    return paths;
}

QString processNameById(quint32 pid)
{
    // Asked for this process alone: the window search asks once for each window's process.
    return QString::fromStdString(platform::process::exeName(pid).value_or(std::string()));
}

bool hasModule(quint32 pid, const QString &text)
{
    return pid != 0 && firstModuleContaining(pid, text).has_value();
}

QString findModulePath(quint32 pid, const QString &text)
{
    if (pid == 0)
        return QString();
    // Empty but not null: the process was asked and has no such module.
    return firstModuleContaining(pid, text).value_or(QLatin1String(""));
}

bool readCommandLine(quint32 pid, QString &out)
{
    out.clear();
    const auto line = platform::process::commandLine(pid);
    if (!line)
        return false;
    out = QString::fromStdString(*line);
    return true;
}

bool commandLineContains(quint32 pid, const QString &text)
{
    QString line;
    return readCommandLine(pid, line) && line.contains(text, Qt::CaseSensitive);
}

bool terminateProcessById(quint32 pid, bool wait, int timeoutMs)
{
    return pid != 0 && platform::process::terminate(pid, wait, timeoutMs);
}

} // namespace processutils
