#include "platform/dynamiclibrary.h"

// What both backends share; loading and looking up live in each backend.
namespace platform {

DynamicLibrary::~DynamicLibrary()
{
    unload();
}

bool DynamicLibrary::isLoaded() const
{
    return m_handle != nullptr;
}

} // namespace platform
