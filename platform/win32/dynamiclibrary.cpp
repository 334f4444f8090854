/*
 * Holds one loaded Windows module behind a single handle. load replaces whatever was held before,
 * symbol looks up exports only while a module is held, and unload frees it and clears the handle.
 */
#include "platform/dynamiclibrary.h"

#include <algorithm>

#include <windows.h>

#include "platform/win32/widetext.h"

namespace platform {

bool DynamicLibrary::load(const std::string &path)
{
    // Freeing first means a failed load leaves no module held, rather than the previous one.
    unload();
    if (path.empty())
        return false;
    // The altered search order is only defined for a path with backslashes.
    std::wstring wide = win32::toWide(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    m_handle = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return m_handle != nullptr;
}

void *DynamicLibrary::symbol(const char *name) const
{
    if (!m_handle || !name)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

void DynamicLibrary::unload()
{
    if (m_handle)
        FreeLibrary(static_cast<HMODULE>(m_handle));
    m_handle = nullptr;
}

} // namespace platform
