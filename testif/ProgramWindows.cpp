/*
 * Takes a snapshot of the X windows by asking the server over a short-lived connection. list opens
 * the display, looks up the needed atoms once, then walks each screen's root window and has
 * describe collect the properties of every window found. A window may vanish between two requests;
 * its replies are then null, and it stays in the list with default values. Replies are held in
 * owning pointers and the connection in Display, so early returns release both.
 */
#include "testif/ProgramWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies allocated with malloc, so they must be released with free, not delete.
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

class Display {
  public:
    // xcb_connect returns a connection object even on failure, never null. That is why errors are
    // asked for in usable and the destructor disconnects in either case.
    Display() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Display() { xcb_disconnect(connection_); }
    // A copy would disconnect the same connection twice.
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool usable() const { return xcb_connection_has_error(connection_) == 0; }
    xcb_connection_t* connection() const { return connection_; }

    xcb_atom_t atom(const char* name) const
    {
        // The 1 asks only for an atom that already exists, so a lookup creates nothing on the
        // server. An unknown name yields XCB_ATOM_NONE.
        auto reply = owned(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 1, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::vector<xcb_window_t> children(xcb_window_t parent) const
    {
        auto reply = owned(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
        if (!reply) {
            return {};
        }
        const xcb_window_t* first = xcb_query_tree_children(reply.get());
        // The child list lies inside the reply, so it is copied before the reply is freed on
        // return.
        return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(reply.get()));
    }

    // Reads from the start of the property without deleting it. words counts units of four bytes,
    // so 256 allows up to 1024 bytes, and longer values are cut there.
    ReplyPtr<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                                uint32_t words) const
    {
        return owned(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, name, type, 0, words), nullptr));
    }

  private:
    xcb_connection_t* connection_;
};

// Looked up once for each connection, because every lookup waits for an answer from the server.
struct Atoms {
    xcb_atom_t pid, name, utf8, windowType, utility, toolbar, menu;

    explicit Atoms(const Display& display)
        : pid(display.atom("_NET_WM_PID")), name(display.atom("_NET_WM_NAME")),
          utf8(display.atom("UTF8_STRING")), windowType(display.atom("_NET_WM_WINDOW_TYPE")),
          utility(display.atom("_NET_WM_WINDOW_TYPE_UTILITY")),
          toolbar(display.atom("_NET_WM_WINDOW_TYPE_TOOLBAR")), menu(display.atom("_NET_WM_WINDOW_TYPE_MENU"))
    {
    }
};

std::string textProperty(const Display& display, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    auto reply = display.property(window, name, type, 256);
    // Format 8 means a string of bytes. A property that is not set comes back with format 0 and
    // gives an empty text.
    if (!reply || reply->format != 8) {
        return {};
    }
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // The value has no terminating zero of its own, so the length must be passed.
    return std::string(text, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

bool isToolWindow(const Display& display, const Atoms& atoms, xcb_window_t window)
{
    auto attributes = owned(xcb_get_window_attributes_reply(
        display.connection(), xcb_get_window_attributes(display.connection(), window), nullptr));
    // Override-redirect windows, such as pop-up menus, bypass the window manager and may carry no
    // type, so this is tested before the type property.
    if (attributes && attributes->override_redirect) {
        return true;
    }
    auto types = display.property(window, atoms.windowType, XCB_ATOM_ATOM, 16);
    if (!types || types->format != 32) {
        return false;
    }
    const auto* type = static_cast<const xcb_atom_t*>(xcb_get_property_value(types.get()));
    // The length is in bytes and an atom takes four of them: 12 bytes are three types. A window
    // may list several, and one match is enough.
    const int count = xcb_get_property_value_length(types.get()) / 4;
    for (int i = 0; i < count; ++i) {
        if (type[i] == atoms.utility || type[i] == atoms.toolbar || type[i] == atoms.menu) {
            return true;
        }
    }
    return false;
}

ProgramWindow describe(const Display& display, const Atoms& atoms, xcb_window_t window, bool topLevel)
{
    ProgramWindow described;
    described.id = window;
    described.topLevel = topLevel;
    auto pid = display.property(window, atoms.pid, XCB_ATOM_CARDINAL, 1);
    // Only a single 32-bit value is accepted; in other cases pid keeps its 0.
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
        described.pid = static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(pid.get())));
    }
    described.title = textProperty(display, window, atoms.name, atoms.utf8);
    // Older programs set only WM_NAME, so it is read when the UTF-8 title is missing or empty.
    if (described.title.empty()) {
        described.title = textProperty(display, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    }
    described.toolWindow = isToolWindow(display, atoms, window);
    return described;
}

} // namespace

std::vector<ProgramWindow> ProgramWindows::list()
{
    std::vector<ProgramWindow> windows;
    const char* name = std::getenv("DISPLAY");
    // Without DISPLAY no connection is tried, and the result is empty.
    if (name == nullptr || *name == '\0') {
        return windows;
    }
    Display display;
    if (!display.usable()) {
        return windows;
    }
    const Atoms atoms(display);
    std::vector<xcb_window_t> topLevel;
    // A display can have several screens, each with a root window of its own.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(display.connection())); screens.rem > 0;
         xcb_screen_next(&screens)) {
        for (const xcb_window_t window : display.children(screens.data->root)) {
            topLevel.push_back(window);
            windows.push_back(describe(display, atoms, window, true));
        }
    }
    // The children are added in a second pass, after the top-level windows of all screens, because
    // findMainWindow takes the first match and must meet top-level windows first. Deeper levels
    // are not visited.
    for (const xcb_window_t parent : topLevel) {
        for (const xcb_window_t child : display.children(parent)) {
            windows.push_back(describe(display, atoms, child, false));
        }
    }
    return windows;
}
