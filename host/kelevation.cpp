/*
 * Answers questions about the rights and the system this process runs with, each by a call into
 * the platform layer, and looks for a window of another copy of this program by its executable
 * name.
 */
#include "host/kelevation.h"

#include <cstdint>
#include <tuple>
#include <variant>

#include "host/kprocessutils.h"
#include "platform/processes.h"
#include "platform/registrystore.h"
#include "platform/systeminfo.h"

namespace {

const char kPolicyKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const char kEnableLuaValue[] = "EnableLUA";

} // namespace

bool isElevated()
{
    return platform::system::isAdministrator();
}

bool isOsVersionAtLeast(unsigned major, unsigned minor, unsigned servicePackMajor)
{
    const platform::system::OsVersion version = platform::system::osVersion();
    // std::tie compares lexicographically: on 6.1 with service pack 0, asking for (6, 0, 2) gives
    // true, because minor 1 > 0 decides before the service pack is compared.
    return std::tie(version.major, version.minor, version.servicePackMajor) >=
           std::tie(major, minor, servicePackMajor);
}

bool isUacEnabled()
{
    // User Account Control came with 6.0; older systems have none to switch on.
    if (!isOsVersionAtLeast(6, 0, 0))
        return false;
    const auto value =
        platform::registry::readValue(platform::registry::Root::HKLM, kPolicyKey, kEnableLuaValue);
    // Only a DWORD counts, as a 4-byte read of any other type would fail.
    const auto *enabled = value ? std::get_if<std::uint32_t>(&*value) : nullptr;
    return enabled && *enabled != 0;
}

QString uacStatusText()
{
    // Elevation is tested first, so an elevated process reports open even where User Account
    // Control is off.
    if (isElevated())
        return QStringLiteral("open");
    return isUacEnabled() ? QStringLiteral("close") : QStringLiteral("disabled");
}

windowutils::WindowHandle findOtherInstanceWindow()
{
    return windowutils::findTopWindowByProcessName(
        processutils::processNameById(platform::process::currentProcessId()));
}
