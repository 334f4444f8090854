// The telemetry library stand-in. Every call this program makes is appended to
// "<data directory>/vedide-events.jsonl", one JSON object a line:
//   {"call":"dc_Init","dataDirectory":...,"appKey":...,"productVersion":...,"channel":...,
//    "installGuid":...,"machineUuid":...,"accountUserId":...,"debug":true,
//    "common":[["_module","..."],...]}
//   {"call":"dc_CreateDataHandle","handle":1}
//   {"call":"dc_SendCommonEventInfoc","name":...,"handle":0,"fields":[[k,v],...],
//    "ints":[0,0,0,0]}
//   {"call":"dc_Uninit"}
// Calls before dc_Init have nowhere to be written and are kept in memory only.

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "telemetry/dcexports.h"

#ifdef _WIN32
// Exports the functions unmangled from the DLL so the binding can find them by name.
#define VEDIDE_EXPORT extern "C" __declspec(dllexport)
#else
#define VEDIDE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Shared by every export under `mutex`. An empty logPath means no line is written. Handles start
// at 1, so handle 0 is never allocated and always finds no fields.
struct State
{
    std::mutex mutex;
    std::string logPath;
    int nextHandle = 1;
    // Each handle's pairs keep insertion order, and a key added twice is kept twice.
    std::map<int, Pairs> handles;
};

State &state()
{
    // A function-local static is built on first use, and C++ makes that first construction
    // thread-safe.
    static State s;
    return s;
}

void appendUtf8(std::string &out, char32_t c)
{
    // Standard UTF-8 byte lengths; for example, U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Lone surrogates become U+FFFD, so a bad text still gives valid JSON.
std::string toUtf8(const DcChar *text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text; ++text) {
        // Cast through char16_t, so each DcChar is taken as one 16-bit unit.
        const char32_t unit = static_cast<char16_t>(*text);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // If the high unit is last, text[1] is the terminator, which is not a low surrogate,
            // so the high unit becomes U+FFFD.
            const char32_t low = static_cast<char16_t>(text[1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low unit already consumed.
                ++text;
                continue;
            }
            appendUtf8(out, 0xFFFD);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string pairsJson(const Pairs &pairs)
{
    std::string out = "[";
    for (const auto &[key, value] : pairs) {
        // A comma goes before every pair but the first, which is known by out still being just
        // "[".
        if (out.size() > 1)
            out += ',';
        out += "[" + quoted(key) + "," + quoted(value) + "]";
    }
    return out + "]";
}

// Caller holds the mutex.
void writeLine(const std::string &json)
{
    const std::string &path = state().logPath;
    // Before dc_Init, after dc_Uninit, or after an empty data directory, the line is dropped.
    if (path.empty())
        return;
    // Opened and closed per line in append mode, so each line is on disk once the call returns; a
    // failed open drops it silently.
    if (std::FILE *file = std::fopen(path.c_str(), "ab")) {
        std::fputs((json + "\n").c_str(), file);
        std::fclose(file);
    }
}

std::string field(const char *name, const DcChar *text)
{
    // Starts with a comma so it can follow the object's first member; a null text gives "".
    return std::string(",\"") + name + "\":" + quoted(toUtf8(text));
}

} // namespace

VEDIDE_EXPORT void DC_CALL dc_Init(const DcChar *dataDirectory, const DcChar *appKey,
                                   const DcChar *productVersion, const DcChar *channel,
                                   const DcChar *installGuid, const DcChar *machineUuid,
                                   const DcChar *accountUserId, int commonHandle,
                                   unsigned char debug)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    const std::string directory = toUtf8(dataDirectory);
    // An empty directory leaves logPath empty, so even this dc_Init line is not written.
    state().logPath = directory.empty() ? std::string() : directory + "/vedide-events.jsonl";
    std::error_code ignored;
    // The error_code overload does not throw; if creation fails, later opens fail and lines are
    // dropped.
    if (!directory.empty())
        std::filesystem::create_directories(directory, ignored);
    // The common handle's pairs are copied into this line as they are now; an unknown handle gives
    // an empty list.
    const auto common = state().handles.find(commonHandle);
    writeLine("{\"call\":\"dc_Init\"" + field("dataDirectory", dataDirectory) +
              field("appKey", appKey) + field("productVersion", productVersion) +
              field("channel", channel) + field("installGuid", installGuid) +
              field("machineUuid", machineUuid) + field("accountUserId", accountUserId) +
              ",\"commonHandle\":" + std::to_string(commonHandle) +
              ",\"debug\":" + (debug ? "true" : "false") + ",\"common\":" +
              pairsJson(common == state().handles.end() ? Pairs() : common->second) + "}");
}

VEDIDE_EXPORT void DC_CALL dc_Uninit()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    writeLine("{\"call\":\"dc_Uninit\"}");
    // Cleared after the line is written, so dc_Uninit itself is recorded.
    state().logPath.clear();
}

#ifndef VEDIDE_WITHOUT_DATA_HANDLES
VEDIDE_EXPORT int DC_CALL dc_CreateDataHandle()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // Handles only grow and are never reused, even after dc_CloseDataHandle.
    const int handle = state().nextHandle++;
    // operator[] inserts an empty pair list for the new handle.
    state().handles[handle];
    writeLine("{\"call\":\"dc_CreateDataHandle\",\"handle\":" + std::to_string(handle) + "}");
    return handle;
}

VEDIDE_EXPORT void DC_CALL dc_CloseDataHandle(int handle)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().handles.erase(handle);
}

VEDIDE_EXPORT void DC_CALL dc_AddKeyValue(int handle, const DcChar *key, const DcChar *value)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    const auto found = state().handles.find(handle);
    // Pairs for an unknown or closed handle are dropped.
    if (found != state().handles.end())
        found->second.emplace_back(toUtf8(key), toUtf8(value));
}
#endif

VEDIDE_EXPORT void DC_CALL dc_SendCommonEventInfoc(const DcChar *eventName, int handle, int i1,
                                                   int i2, int i3, int i4)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    const auto found = state().handles.find(handle);
    // The handle keeps its pairs after sending, so a later send on it repeats them.
    const Pairs fields = found == state().handles.end() ? Pairs() : found->second;
    writeLine("{\"call\":\"dc_SendCommonEventInfoc\"" + field("name", eventName) +
              ",\"handle\":" + std::to_string(handle) + ",\"fields\":" + pairsJson(fields) +
              ",\"ints\":[" + std::to_string(i1) + "," + std::to_string(i2) + "," +
              std::to_string(i3) + "," + std::to_string(i4) + "]}");
}

// The rest of the interface is accepted and ignored, and nothing is logged for these calls.
VEDIDE_EXPORT void DC_CALL dc_SendAppStartInfoc() {}

VEDIDE_EXPORT void DC_CALL dc_SendAppEndInfoc() {}

VEDIDE_EXPORT void DC_CALL dc_UpdateAccountID(const DcChar *) {}

VEDIDE_EXPORT void DC_CALL dc_SendCountEventInfoc(const DcChar *, int) {}

VEDIDE_EXPORT int DC_CALL dc_CheckABTestTagExist(const DcChar *)
{
    // Reports every tag as absent.
    return 0;
}

VEDIDE_EXPORT void DC_CALL dc_SetInfocCallback(void *) {}

// The exports must keep the signatures the binding calls them with.
static_assert(std::is_same_v<decltype(&dc_Init), DcInitFn>);
// Each assertion fails the build if an export's type drifts from the function-pointer type the
// binding declares.
static_assert(std::is_same_v<decltype(&dc_SendCommonEventInfoc), DcSendCommonEventInfocFn>);
#ifndef VEDIDE_WITHOUT_DATA_HANDLES
static_assert(std::is_same_v<decltype(&dc_AddKeyValue), DcAddKeyValueFn>);
static_assert(std::is_same_v<decltype(&dc_CreateDataHandle), DcCreateDataHandleFn>);
#endif
