#pragma once

#include <string>

namespace platform {

// A shared library loaded at run time and released when the object goes. Nothing throws.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // Loads the library at the UTF-8 `path`, releasing any earlier one; false when it cannot be
    // loaded. Windows: LoadLibraryExW with LOAD_WITH_ALTERED_SEARCH_PATH, so the library's own
    // folder is searched for what it depends on. POSIX: dlopen(RTLD_NOW | RTLD_LOCAL).
    bool load(const std::string &path);
    bool isLoaded() const;
    // The address of the export `name`; null when the library is not loaded, lacks it or no
    // name is given (Windows: GetProcAddress; POSIX: dlsym).
    void *symbol(const char *name) const;
    // Releases the library (Windows: FreeLibrary; POSIX: dlclose).
    void unload();

private:
    void *m_handle = nullptr;
};

} // namespace platform
