#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// Questions about the suite's processes, asked by executable name: which processes run, which
// modules they loaded, what their command line says, and ending one. Every call takes a fresh
// look at the system and keeps nothing. "Contains" is a case-sensitive substring test and
// names compare case-sensitively. Failures give false, an empty or a null text.
namespace processutils {

// Executable name -> process ids in snapshot order. QString's ordering compares UTF-16 code
// units, so iteration runs in ascending name order ("orvo.exe" < "orvocloudsvr.exe").
using ProcessMap = QMap<QString, QVector<quint32>>;

// Appends every running process's id under its executable name (a process with no name under
// the empty name). False, with the map left as it was, when no snapshot can be taken.
bool processIdsByName(ProcessMap &map);

// The full paths of the modules the process has loaded, each once, in load-address order; empty
// for pid 0 and when the modules cannot be listed.
QStringList modulePaths(quint32 pid);

// The executable name of the process; empty when there is no such process.
QString processNameById(quint32 pid);

// True when a module loaded by the process has a full path that contains `text`; false for
// pid 0 and when the modules cannot be listed.
bool hasModule(quint32 pid, const QString &text);

// The full path of the first module whose path contains `text`; empty when none; a null text
// for pid 0.
QString findModulePath(quint32 pid, const QString &text);

// Reads the process's command line into `out`; false, with `out` left empty, when it cannot be
// read.
bool readCommandLine(quint32 pid, QString &out);

// True when the process's command line was read and contains `text`.
bool commandLineContains(quint32 pid, const QString &text);

// Ends the process; with `wait`, also waits up to `timeoutMs` until it is gone. False for pid 0,
// when it cannot be ended, and when a wait runs out even though the end was requested.
bool terminateProcessById(quint32 pid, bool wait, int timeoutMs);

} // namespace processutils
