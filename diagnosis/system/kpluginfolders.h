#pragma once

#include <QString>

// The cloud plug-in folders in the suite's add-on pool: two files whose content shows whether
// they still read as the suite wrote them, and the clean-up that removes the plug-in folders so
// that the suite fetches them anew. The pool is handed in, so that the cloud service's repair and
// tests name their own.
namespace pluginfolders {

// The suite's add-on pool folder in native separators; not created.
QString productionPool();

// True when a "lumo_*" folder of `pool` (in name order) holds a "run.ini" whose text, read as
// UTF-8 up to its first zero byte, does not contain "lumodesk.dll" (case-sensitive). A folder
// without the file is skipped; an unreadable file reads as empty. False when `pool` does not
// exist.
bool isRunIniEncrypted(const QString &pool);

// The same for "mui/zh_CN/res/newweblogin/index.html" in the "klumoaccountsdk_*" folders, which
// must contain "<!DOCTYPE html>".
bool isAccountIndexHtmlEncrypted(const QString &pool);

// Removes every "lumo_*", "klumoaccountsdk_*", "orvocloudsvrimp_*" and "krpt_*" folder of
// `pool` with removeFolderTree. True when `pool` exists, whatever the removals achieved.
bool cleanPluginFolders(const QString &pool);

// Deletes the folder's files and sub-folders except hidden and system entries, then the folder
// itself and every parent folder that is left empty. A symbolic link or junction, the folder
// itself included, is removed as a link and never followed, so nothing outside the folder is
// deleted. False for an empty path; true for a folder that does not exist; otherwise whether
// the folder itself was removed (a hidden entry left in it keeps it).
bool removeFolderTree(const QString &path);

} // namespace pluginfolders
