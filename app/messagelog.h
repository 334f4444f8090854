#pragma once

#include <QString>
#include <QStringList>

// Where the logging categories' messages go besides Qt's own output (standard error): a
// rotated log file in the tool's data folder, and, while a diagnosis step runs on the calling
// thread, that step's evidence; messages outside any step are kept for the report.
namespace messagelog {

// "<the maker's per-user data folder>/orvo/nimbrel-detect/nimbrel-detect.log".
QString defaultLogFilePath();

// Takes over Qt's message handler for the rest of the process, passing every message on to
// the handler it replaces. Once per process; later calls change nothing.
void install(const QString &logFilePath = defaultLogFilePath());

// The file the messages are written to; empty before install.
QString logFilePath();

// The messages logged outside any diagnosis step since install, oldest first, each as
// "category: text".
QStringList generalMessages();

// One message as it is written to the log file and into the report.
QString formatForReport(const char *category, const QString &text);

} // namespace messagelog
