#pragma once

class KLaunchParameters;

// "nimbrel-detect /undo": takes back the newest repair that changed stored settings, prints
// what it did and ends. No window, no diagnosis, no display needed.
namespace undomode {

// The process exit codes of the undo mode.
enum ExitCode
{
    AllRestored = 0,
    SomeLeft = 1, // values changed since the repair were left as they are
    NothingToUndo = 2,
    Failed = 3, // the settings could not be read or written; nothing changed
};

bool isRequested(const KLaunchParameters &parameters);

int run();

} // namespace undomode
