/*
 * Copies a caller's launch description into a platform request, converting each text to
 * std::string, hands it to platform::shellExecute, and copies the started process's handle and id
 * back only when the mask asks for them.
 */
#include "runtime/kshellexecute.h"

#include "platform/shellexecute.h"

namespace tessrt {
namespace kunsafe {

bool KShellExecuteExW(KShellExecuteInfo *info)
{
    if (!info || info->size != sizeof(KShellExecuteInfo))
        return false;
    // The outputs are cleared once the checks pass, so a launch that fails leaves zeros rather
    // than values from an earlier call.
    info->process = 0;
    info->processId = 0;

    platform::ShellExecuteRequest request;
    request.mask = info->mask;
    request.window = info->window;
    request.verb = info->verb.toStdString();
    request.file = info->file.toStdString();
    request.parameters = info->parameters.toStdString();
    request.directory = info->directory.toStdString();
    request.show = info->show;

    platform::ShellExecuteProcess process;
    if (!platform::shellExecute(request, &process))
        return false;
    if (info->mask & kSeeMaskNoCloseProcess) {
        info->process = process.handle;
        info->processId = process.id;
    }
    return true;
}

} // namespace kunsafe
} // namespace tessrt
