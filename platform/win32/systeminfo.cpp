#include "platform/systeminfo.h"

#include <cstdint>
#include <vector>

#include <windows.h>

#include <shlobj.h>

#include "platform/win32/widetext.h"

namespace platform::system {
namespace {

// Both live in libraries every process has loaded; looking them up keeps the program starting
// on systems that lack the packaged-application call, and RtlGetVersion is not in the import
// libraries. The function types are copied from their documentation.
using RtlGetVersionFunction = LONG(WINAPI *)(OSVERSIONINFOW *);
using PackageFamilyNameFunction = LONG(WINAPI *)(UINT32 *, PWSTR);

template <typename Function>
Function systemExport(const wchar_t *module, const char *name)
{
    const HMODULE handle = GetModuleHandleW(module);
    return handle
               ? reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(handle, name)))
               : nullptr;
}

} // namespace

bool isAdministrator()
{
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    FreeSid(administrators);
    return member == TRUE;
}

OsVersion osVersion()
{
    // GetVersionExW answers what the program's manifest declares support for, not what runs.
    static const auto rtlGetVersion =
        systemExport<RtlGetVersionFunction>(L"ntdll.dll", "RtlGetVersion");
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    auto *plain = reinterpret_cast<OSVERSIONINFOW *>(&info);
    if (!rtlGetVersion || rtlGetVersion(plain) != 0) {
        info = {};
        info.dwOSVersionInfoSize = sizeof info;
        if (!GetVersionExW(plain))
            return OsVersion{};
    }
    return OsVersion{info.dwMajorVersion, info.dwMinorVersion, info.wServicePackMajor};
}

std::string specialFolder(SpecialFolder folder)
{
    const int csidl = folder == SpecialFolder::RoamingAppData ? CSIDL_APPDATA : CSIDL_LOCAL_APPDATA;
    wchar_t path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE))
        return std::string();
    return win32::fixedToUtf8(path, MAX_PATH);
}

std::string executablePath()
{
    // The call cuts the path short without saying so but for the length it returns.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return std::string();
        if (length < size)
            return win32::toUtf8(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
    return std::string();
}

bool isPackagedApplication()
{
    static const auto familyName =
        systemExport<PackageFamilyNameFunction>(L"kernel32.dll", "GetCurrentPackageFamilyName");
    if (!familyName)
        return false;
    UINT32 length = 0;
    return familyName(&length, nullptr) == ERROR_INSUFFICIENT_BUFFER;
}

} // namespace platform::system
