/*
 * Loads a shared library with dlopen, resolving symbols immediately and privately, and looks up
 * symbols in it; load first releases any held handle, so one object holds at most one.
 */
#include "platform/dynamiclibrary.h"

#include <dlfcn.h>

namespace platform {

bool DynamicLibrary::load(const std::string &path)
{
    unload();
    if (path.empty())
        return false; // dlopen("") would hand back the program itself
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

void *DynamicLibrary::symbol(const char *name) const
{
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}

void DynamicLibrary::unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

} // namespace platform
