#include "platform/topwindows.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

namespace platform::window {
namespace {

// xcb hands out replies and errors allocated with malloc.
struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

using PropertyReply = Reply<xcb_get_property_reply_t>;

// Enough for any real window list; the length is counted in 32-bit units.
constexpr std::uint32_t kWholeProperty = std::numeric_limits<std::uint32_t>::max() / 4;

// One connection per call: a call may come from any thread, and the display may come and go.
class Display
{
public:
    Display()
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (; it.rem; --screenNumber, xcb_screen_next(&it)) {
            if (screenNumber == 0) {
                m_root = it.data->root;
                break;
            }
        }
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display &) = delete;
    Display &operator=(const Display &) = delete;

    bool isValid() const { return m_root != XCB_WINDOW_NONE; }
    xcb_connection_t *connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    // The atom; XCB_ATOM_NONE when no client ever named it, so that no window carries it.
    xcb_atom_t existingAtom(const char *name) const { return intern(name, true); }
    // The atom, named now when needed.
    xcb_atom_t atom(const char *name) const { return intern(name, false); }

    xcb_get_property_cookie_t askProperty(xcb_window_t window, xcb_atom_t property,
                                          std::uint32_t length) const
    {
        return xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                length);
    }

    // Null when the window is gone or the request failed.
    PropertyReply property(xcb_get_property_cookie_t cookie) const
    {
        xcb_generic_error_t *error = nullptr;
        PropertyReply reply(xcb_get_property_reply(m_connection, cookie, &error));
        std::free(error);
        return reply;
    }

    PropertyReply property(xcb_window_t window, xcb_atom_t property, std::uint32_t length) const
    {
        if (property == XCB_ATOM_NONE)
            return nullptr;
        return this->property(askProperty(window, property, length));
    }

    Reply<xcb_get_window_attributes_reply_t>
    attributes(xcb_get_window_attributes_cookie_t cookie) const
    {
        xcb_generic_error_t *error = nullptr;
        Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(m_connection, cookie, &error));
        std::free(error);
        return reply;
    }

private:
    xcb_atom_t intern(const char *name, bool onlyIfExists) const
    {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(m_connection, onlyIfExists ? 1 : 0,
                            static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_generic_error_t *error = nullptr;
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, cookie, &error));
        std::free(error);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// The 32-bit items of a property (window lists, pids); empty for any other format.
std::vector<std::uint32_t> items(const PropertyReply &reply)
{
    if (!reply || reply->format != 32)
        return {};
    const auto *first = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(std::uint32_t));
    return std::vector<std::uint32_t>(first, first + count);
}

std::uint32_t firstItem(const PropertyReply &reply)
{
    const std::vector<std::uint32_t> all = items(reply);
    return all.empty() ? 0 : all.front();
}

// A window manager announces itself with a check window that names itself in the same
// property. Following it keeps a stacking list left behind by a manager that has quit from
// being trusted.
bool windowManagerRuns(const Display &display)
{
    const xcb_atom_t check = display.existingAtom("_NET_SUPPORTING_WM_CHECK");
    const std::uint32_t fromRoot = firstItem(display.property(display.root(), check, 1));
    return fromRoot != XCB_WINDOW_NONE &&
           firstItem(display.property(fromRoot, check, 1)) == fromRoot;
}

// The top-level windows, bottom to top. A window manager keeps its clients in a stacking list;
// the root's own children would be its frames, which carry no pid.
std::vector<std::uint32_t> stackBottomToTop(const Display &display)
{
    if (windowManagerRuns(display)) {
        const PropertyReply stacking = display.property(
            display.root(), display.existingAtom("_NET_CLIENT_LIST_STACKING"), kWholeProperty);
        if (stacking && stacking->type != XCB_ATOM_NONE)
            return items(stacking);
    }
    xcb_generic_error_t *error = nullptr;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(
        display.connection(), xcb_query_tree(display.connection(), display.root()), &error));
    std::free(error);
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return std::vector<std::uint32_t>(children,
                                      children + xcb_query_tree_children_length(tree.get()));
}

// The questions about one window, all sent before any answer is awaited.
struct Questions
{
    xcb_get_window_attributes_cookie_t attributes;
    std::optional<xcb_get_property_cookie_t> pid;
    xcb_get_property_cookie_t owner;
};

// _NET_ACTIVE_WINDOW lets the window manager raise and focus the window as it sees fit.
bool askWindowManager(const Display &display, xcb_window_t window)
{
    const xcb_atom_t activeWindow = display.atom("_NET_ACTIVE_WINDOW");
    if (activeWindow == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = activeWindow;
    // Source 2 (a pager): the request comes from outside the window's own application.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(display.connection(), 0, display.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    return true;
}

void raiseAndFocus(const Display &display, xcb_window_t window, bool viewable)
{
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(display.connection(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Only a viewable window can take the focus; asking for it otherwise is an error.
    if (viewable)
        xcb_set_input_focus(display.connection(), XCB_INPUT_FOCUS_POINTER_ROOT, window,
                            XCB_CURRENT_TIME);
}

} // namespace

bool isDisplayReachable()
{
    return Display().isValid();
}

std::vector<TopLevelWindow> topLevelWindows()
{
    const Display display;
    if (!display.isValid())
        return {};
    std::vector<std::uint32_t> stack = stackBottomToTop(display);
    std::reverse(stack.begin(), stack.end());
    const xcb_atom_t pidAtom = display.existingAtom("_NET_WM_PID");
    std::vector<Questions> questions;
    questions.reserve(stack.size());
    for (const std::uint32_t window : stack) {
        Questions asked{xcb_get_window_attributes(display.connection(), window), std::nullopt,
                        display.askProperty(window, XCB_ATOM_WM_TRANSIENT_FOR, 1)};
        if (pidAtom != XCB_ATOM_NONE)
            asked.pid = display.askProperty(window, pidAtom, 1);
        questions.push_back(asked);
    }
    std::vector<TopLevelWindow> windows;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const auto attributes = display.attributes(questions[i].attributes);
        const PropertyReply pid = questions[i].pid ? display.property(*questions[i].pid) : nullptr;
        const PropertyReply owner = display.property(questions[i].owner);
        // Gone since the list was read.
        if (!attributes)
            continue;
        TopLevelWindow window;
        window.handle = stack[i];
        window.pid = firstItem(pid);
        window.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        window.owner = firstItem(owner);
        windows.push_back(window);
    }
    return windows;
}

bool bringToFront(Handle window)
{
    if (window == 0 || window > std::numeric_limits<xcb_window_t>::max())
        return false;
    const Display display;
    if (!display.isValid())
        return false;
    const auto target = static_cast<xcb_window_t>(window);
    const auto attributes =
        display.attributes(xcb_get_window_attributes(display.connection(), target));
    if (!attributes)
        return false;
    if (!windowManagerRuns(display) || !askWindowManager(display, target))
        raiseAndFocus(display, target, attributes->map_state == XCB_MAP_STATE_VIEWABLE);
    // A round trip: the requests have reached the server and been handled when it returns.
    xcb_generic_error_t *error = nullptr;
    const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(
        display.connection(), xcb_get_input_focus(display.connection()), &error));
    std::free(error);
    return focus != nullptr;
}

} // namespace platform::window
