/*
 * Creates top-level X11 windows through xcb on the default display. It finds the connection's
 * screen, interns _NET_WM_PID, and creates one 120x80 window per kind at growing diagonal offsets.
 * Each window except "nopid" is tagged with the process id. An "owned" window also gets a second,
 * unmapped owner window named in WM_TRANSIENT_FOR. A closing round trip confirms that the server
 * handled every request.
 */
#include "tools/suitesim/simwindows.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unistd.h>
#include <xcb/xcb.h>

namespace simwindows {
namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    // A failed request gives no reply, and the atom falls back to XCB_ATOM_NONE; freeing a null
    // reply does nothing.
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

xcb_screen_t *screenOf(xcb_connection_t *connection, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Counts `number` down while walking the roots and returns the screen at that position, or
    // null if there are fewer screens.
    for (; it.rem; --number, xcb_screen_next(&it)) {
        if (number == 0)
            return it.data;
    }
    return nullptr;
}

xcb_window_t createWindow(xcb_connection_t *connection, xcb_screen_t *screen, int index)
{
    const xcb_window_t window = xcb_generate_id(connection);
    // Index 0 sits at (0,0) and index 2 at (40,40); an "owned" kind uses two indices, for itself
    // and its owner.
    const auto offset = static_cast<std::int16_t>(20 * index);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, offset, offset, 120,
                      80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    return window;
}

void setCardinal(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property,
                 xcb_atom_t type, std::uint32_t value)
{
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32, 1, &value);
}

} // namespace

bool create(const std::vector<std::string> &kinds, std::string &error)
{
    if (kinds.empty())
        return true;
    int screenNumber = 0;
    // Kept open on purpose: the windows exist as long as the connection does.
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    xcb_screen_t *screen =
        xcb_connection_has_error(connection) ? nullptr : screenOf(connection, screenNumber);
    if (!screen) {
        error = "no X11 display";
        return false;
    }
    const xcb_atom_t pidAtom = internAtom(connection, "_NET_WM_PID");
    const auto pid = static_cast<std::uint32_t>(::getpid());
    int index = 0;
    for (const std::string &kind : kinds) {
        // Checked before creating anything for this kind, but windows from earlier kinds stay on
        // the connection.
        if (kind != "visible" && kind != "hidden" && kind != "owned" && kind != "nopid") {
            error = "unknown window kind " + kind;
            return false;
        }
        const xcb_window_t window = createWindow(connection, screen, index++);
        if (kind != "nopid")
            setCardinal(connection, window, pidAtom, XCB_ATOM_CARDINAL, pid);
        if (kind == "owned") {
            const xcb_window_t owner = createWindow(connection, screen, index++);
            setCardinal(connection, owner, pidAtom, XCB_ATOM_CARDINAL, pid);
            // The owner is never mapped, so the shown window points at a hidden one.
            setCardinal(connection, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, owner);
        }
        if (kind != "hidden")
            xcb_map_window(connection, window);
    }
    // A round trip: every request above has been processed when the reply arrives.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // Checked after the round trip, so errors from any request above are caught.
    if (xcb_connection_has_error(connection)) {
        error = "X11 connection failed";
        return false;
    }
    return true;
}

} // namespace simwindows
