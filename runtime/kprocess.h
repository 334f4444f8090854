#pragma once

#include <QString>
#include <QStringList>

namespace tessrt {
namespace ksafe {

// Process start and browser-link checks that callers may use without further precautions.
class KProcess
{
public:
    // Starts `program` with `arguments` detached from this process (it outlives us), in
    // `workingDirectory` (empty: ours). On success `pid` (may be null) receives its process id.
    static bool StartDetach(const QString &program, const QStringList &arguments,
                            const QString &workingDirectory, qint64 *pid);

    // True only for a well-formed absolute http or https address with a host and no blanks or
    // control characters: the only addresses the program hands to the browser. Other schemes
    // ("javascript:", "file:"), relative or scheme-less addresses and empty text are refused.
    static bool checkUrl(const QString &address);
};

} // namespace ksafe
} // namespace tessrt
