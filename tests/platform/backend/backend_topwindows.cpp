/*
 * Creates real top-level windows of this process through Win32 or XCB and checks how the platform
 * window listing reports them: process, visibility, owner and stacking order. TestWindow owns one
 * native window for its lifetime and calls settle after creating it, so the window system has
 * processed the window before the listing is read. ownWindows filters the global list by process
 * id, and find and rank locate a TestWindow in that list by handle. Cases skip when no window can
 * be made, and isDisplayReachable is expected to predict exactly that.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/processes.h"
#include "platform/topwindows.h"
#include "tests/platform/backend/check.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#endif

namespace window = platform::window;

namespace {

// A top-level window of this process, made with the system's own calls.
class TestWindow
{
public:
    TestWindow(bool visible, const TestWindow *owner);
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    bool isValid() const { return m_handle != 0; }
    window::Handle handle() const { return m_handle; }

    // Lets the window system catch up with what was asked of it.
    static void settle();

private:
    // Zero means creation failed or no display was available; isValid and the destructor both rely
    // on it.
    window::Handle m_handle = 0;
};

#ifdef _WIN32
TestWindow::TestWindow(bool visible, const TestWindow *owner)
{
    // An owned window is a pop-up, the kind whose owner the system reports as its parent.
    const DWORD style = owner ? WS_POPUP | WS_CAPTION : WS_OVERLAPPEDWINDOW;
    // The style carries no WS_CHILD, so the handle passed as parent to CreateWindowExW makes the
    // pop-up owned rather than a child.
    HWND parent = owner ? reinterpret_cast<HWND>(owner->m_handle) : nullptr;
    HWND created = CreateWindowExW(0, L"STATIC", L"nimbrel backend test", style, 10, 10, 200, 100,
                                   parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    // A failed creation returns null, which leaves m_handle at 0 so isValid reports false.
    m_handle = reinterpret_cast<window::Handle>(created);
    if (created && visible)
        ShowWindow(created, SW_SHOWNORMAL);
    settle();
}

TestWindow::~TestWindow()
{
    if (m_handle)
        DestroyWindow(reinterpret_cast<HWND>(m_handle));
}

void TestWindow::settle()
{
    // Ten rounds of draining the queue with 20 ms pauses give the system about 200 ms, plus
    // dispatch time, to deliver the messages from creating and showing the window.
    for (int round = 0; round < 10; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(20);
    }
}
#else
// One connection for the test program, as a toolkit keeps one.
xcb_connection_t *connection()
{
    // Created on first use and kept for the whole program. A connection with an error is stored as
    // nullptr, so every caller checks for it.
    static xcb_connection_t *shared = [] {
        xcb_connection_t *made = xcb_connect(nullptr, nullptr);
        return xcb_connection_has_error(made) ? nullptr : made;
    }();
    return shared;
}

xcb_atom_t atom(const char *name)
{
    // Interning is a round trip to the server; XCB_ATOM_NONE is returned when no reply arrives.
    const auto cookie = xcb_intern_atom(connection(), 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection(), cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // XCB replies are allocated with malloc and belong to the caller; free accepts the null left
    // by a failed reply.
    std::free(reply);
    return value;
}

TestWindow::TestWindow(bool visible, const TestWindow *owner)
{
    xcb_connection_t *c = connection();
    // Without a connection the handle stays 0, and the test using it skips.
    if (!c)
        return;
    // Uses the first screen only, parented to its root so the window is top-level.
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t id = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::uint32_t pid = platform::process::currentProcessId();
    // _NET_WM_PID is what ties the window to this process, so ownWindows can find it by pid.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    // WM_TRANSIENT_FOR names the owner, which the listing is expected to report as the entry's
    // owner.
    if (owner) {
        const auto ownerId = static_cast<xcb_window_t>(owner->m_handle);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &ownerId);
    }
    // A window left unmapped is the hidden case.
    if (visible)
        xcb_map_window(c, id);
    m_handle = id;
    settle();
}

TestWindow::~TestWindow()
{
    if (m_handle && connection()) {
        xcb_destroy_window(connection(), static_cast<xcb_window_t>(m_handle));
        // Flushing sends the destroy request now, since no later request may follow to carry it
        // out.
        xcb_flush(connection());
    }
}

void TestWindow::settle()
{
    // Waiting for the reply to a request forces the server to handle every request sent before it.
    // That includes creation, mapping and property changes.
    if (connection())
        std::free(
            xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
}
#endif

std::vector<window::TopLevelWindow> ownWindows()
{
    std::vector<window::TopLevelWindow> own;
    for (const window::TopLevelWindow &entry : window::topLevelWindows()) {
        if (entry.pid == platform::process::currentProcessId())
            own.push_back(entry);
    }
    return own;
}

const window::TopLevelWindow *find(const std::vector<window::TopLevelWindow> &windows,
                                   const TestWindow &wanted)
{
    const auto found = std::find_if(windows.begin(), windows.end(), [&](const auto &entry) {
        return entry.handle == wanted.handle();
    });
    return found == windows.end() ? nullptr : &*found;
}

// Position in the list, topmost first; -1 when absent.
long rank(const std::vector<window::TopLevelWindow> &windows, const TestWindow &wanted)
{
    const window::TopLevelWindow *entry = find(windows, wanted);
    // The pointer difference from the vector's start gives the zero-based index.
    return entry ? entry - windows.data() : -1;
}

} // namespace

TEST_CASE(listsWindowsWithProcessVisibilityAndOwner)
{
    const TestWindow shown(true, nullptr);
    if (!shown.isValid())
        SKIP("no window system to make a window on");
    const TestWindow hidden(false, nullptr);
    const TestWindow owned(true, &shown);
    // The list is read once, after all three windows exist.
    const auto windows = ownWindows();

    const window::TopLevelWindow *entry = find(windows, shown);
    REQUIRE(entry);
    CHECK(entry->visible);
    CHECK(entry->owner == 0);
    entry = find(windows, hidden);
    REQUIRE(entry);
    CHECK(!entry->visible);
    entry = find(windows, owned);
    REQUIRE(entry);
    CHECK(entry->visible);
    // The owner is reported by handle; an unowned window reports 0.
    CHECK(entry->owner == shown.handle());
}

TEST_CASE(topmostFirstAndBroughtToFront)
{
    const TestWindow lower(true, nullptr);
    if (!lower.isValid())
        SKIP("no window system to make a window on");
    // Created after lower, so it is expected on top.
    const TestWindow upper(true, nullptr);
    auto windows = ownWindows();
    REQUIRE(rank(windows, lower) >= 0 && rank(windows, upper) >= 0);
    CHECK(rank(windows, upper) < rank(windows, lower));

    CHECK(window::bringToFront(lower.handle()));
    // Lets the stacking change reach the window system before the list is read again.
    TestWindow::settle();
    windows = ownWindows();
    CHECK(rank(windows, lower) < rank(windows, upper));
    // A null handle must be refused.
    CHECK(!window::bringToFront(0));
}

TEST_CASE(displayReachableWhereWindowsCanBeMade)
{
    {
        // The probe lives in its own scope so it is destroyed before DISPLAY is changed below.
        const TestWindow probe(false, nullptr);
        CHECK(window::isDisplayReachable() == probe.isValid());
    }
#ifndef _WIN32
    // A display that is named but not there, and none named at all.
    const char *const saved = std::getenv("DISPLAY");
    // Copies the value because setenv may invalidate the pointer that getenv returned.
    const std::string display = saved ? saved : "";
    setenv("DISPLAY", ":4093", 1);
    CHECK(!window::isDisplayReachable());
    unsetenv("DISPLAY");
    CHECK(!window::isDisplayReachable());
    // When DISPLAY was unset at the start, it is left unset.
    if (saved)
        setenv("DISPLAY", display.c_str(), 1);
#endif
}
