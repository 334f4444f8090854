#include <algorithm>
#include <cctype>
#include <string>

#include <windows.h>

#include "platform/dynamiclibrary.h"
#include "platform/peversion.h"
#include "platform/processes.h"
#include "platform/systeminfo.h"
#include "tests/platform/backend/check.h"

// The program's resources, linked into this test program from the same resource script, as
// Windows itself reads them.
namespace {

constexpr int kResourceId = 1;

std::string resourceBytes(LPCWSTR type, int id)
{
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    const HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const auto *data = loaded ? static_cast<const char *>(LockResource(loaded)) : nullptr;
    return data ? std::string(data, SizeofResource(nullptr, found)) : std::string();
}

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

// Windows paths compare without regard to case.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

TEST_CASE(versionIsTheProgramsVersion)
{
    const auto version = platform::pe::fixedFileVersionOfFile(platform::system::executablePath());
    REQUIRE(version);
    CHECK(version->fileVersionMS == (1u << 16 | 0u));
    CHECK(version->fileVersionLS == (0u << 16 | 12u));
    // The texts of the version information are UTF-16.
    const std::string info = resourceBytes(RT_VERSION, 1);
    for (const std::wstring text : {L"1.0.0.12", L"nimbrel-detect.exe"}) {
        const std::string bytes(reinterpret_cast<const char *>(text.data()),
                                text.size() * sizeof(wchar_t));
        CHECK(info.find(bytes) != std::string::npos);
    }
}

TEST_CASE(iconIsTheProgramsFirst)
{
    CHECK(FindResourceW(nullptr, MAKEINTRESOURCEW(kResourceId), RT_GROUP_ICON) != nullptr);
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kResourceId));
    CHECK(icon != nullptr);
}

TEST_CASE(manifestRunsAsInvokerWithoutDpiAwarenessAndCommonControls6)
{
    const std::string manifest = resourceBytes(RT_MANIFEST, kResourceId);
    REQUIRE(!manifest.empty());
    CHECK(contains(manifest, "level=\"asInvoker\""));
    CHECK(contains(manifest, ">false</dpiAware>"));
    CHECK(contains(manifest, ">unaware</dpiAwareness>"));

    // The system took the manifest: the common controls it loads for this process come from
    // the side-by-side assembly of version 6, where a program without the dependency gets the
    // system folder's version 5.
    platform::DynamicLibrary controls;
    REQUIRE(controls.load("comctl32.dll"));
    const auto modules = platform::process::modulePaths(platform::process::currentProcessId());
    REQUIRE(modules);
    const auto loaded = std::find_if(modules->begin(), modules->end(), [](const std::string &path) {
        return contains(lowered(path), "\\comctl32.dll");
    });
    REQUIRE(loaded != modules->end());
    CHECK(contains(lowered(*loaded), "microsoft.windows.common-controls_6595b64144ccf1df_6.0."));
}
