#pragma once

#include <QString>

// Paths of the installed suite, which the suite names relative to its install root with "\"
// separators (as in its file checksum list). They are turned into this system's separators
// here, so that the same names serve on Windows and elsewhere.
namespace suitepaths {

// `root` + "\" + `relative`, in native separators.
QString underInstallRoot(const QString &root, const QString &relative);

// The folder that holds the install root (the suite's launcher lives there), in native
// separators; empty when `root` is empty.
QString installRootParent(const QString &root);

} // namespace suitepaths
