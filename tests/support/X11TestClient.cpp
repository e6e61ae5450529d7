/*
 * Acts as a separate X11 application through plain xcb calls, and reads back what the server and
 * the window manager made of its requests. The constructor finds the root window, which serves
 * both as the target of messages to the manager and as the source of its window lists. Requests
 * are buffered by xcb, so the methods that change something flush before they return, but they do
 * not wait for the manager to act. A test therefore has to poll the reading methods, which each
 * make round trips, until the expected state appears.
 */
#include "tests/support/X11TestClient.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qv::test {

namespace {

// xcb hands out replies allocated with malloc, so they must be released with free and not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

TestClient::TestClient() {
    // The null name makes xcb use $DISPLAY. xcb_connect reports failure through the connection's
    // error state, not a null pointer, hence the check that follows; after a failure root_ stays
    // XCB_NONE.
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    visual_ = screen->root_visual;
}

TestClient::~TestClient() {
    // A connection that failed to open still has to be disconnected to free its memory.
    if (connection_) xcb_disconnect(connection_);
}

bool TestClient::isConnected() const { return connection_ && !xcb_connection_has_error(connection_); }

int TestClient::fd() const { return xcb_get_file_descriptor(connection_); }

// xcb_poll_for_event returns null both for an empty queue and for a broken connection, so the
// connection is checked afterwards to tell them apart. Errors from unchecked requests come through
// the same queue and are dropped too.
bool TestClient::drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
    return isConnected();
}

xcb_atom_t TestClient::atom(const std::string& name) {
    // The 0 asks the server to create the atom if nobody has used the name yet, so XCB_NONE comes
    // back only when the request fails.
    const auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The count is in items of the given format, not in bytes. Nothing is flushed here, so that
// several properties can go out together; the caller flushes.
void TestClient::setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format,
                             std::uint32_t count, const void* data) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type,
                        static_cast<std::uint8_t>(format), count, data);
}

void TestClient::setProperty32(xcb_window_t window, const std::string& name, const std::vector<std::uint32_t>& values,
                               const std::string& type) {
    setProperty(window, atom(name), atom(type), 32, static_cast<std::uint32_t>(values.size()), values.data());
    xcb_flush(connection_);
}

void TestClient::setWindowClass(xcb_window_t window, const std::string& windowClass) {
    // WM_CLASS is two strings, each ended by a zero byte, so the size must include both zeros: for
    // the class "QvTest" that is 6 + 1 + 6 + 1 = 14 bytes.
    const std::string value = std::string("qvtest") + '\0' + windowClass + '\0';
    setProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(value.size()), value.data());
    xcb_flush(connection_);
}

// Sets the properties before mapping the window, because a manager reads them when it takes the
// window over.
xcb_window_t TestClient::createWindow(const ClientWindowOptions& options) {
    const xcb_window_t window = xcb_generate_id(connection_);
    const std::uint32_t values[] = {0xffffffu};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, static_cast<std::int16_t>(options.x),
                      static_cast<std::int16_t>(options.y), static_cast<std::uint16_t>(options.width),
                      static_cast<std::uint16_t>(options.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                      XCB_CW_BACK_PIXEL, values);
    const char title[] = "qv test window";
    // The size leaves out the closing zero: 14 characters from a 15-byte array.
    setProperty(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    setWindowClass(window, options.windowClass);
    if (options.pid) setProperty(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &options.pid);

    // WM_NORMAL_HINTS: flags USPosition | USSize | PWinGravity, gravity NorthWest, so the
    // manager puts the frame's top-left corner where the window asked.
    std::uint32_t hints[18] = {};
    // The flags tell the manager which of the fields below to heed; the ones left at zero have no
    // flag set.
    hints[0] = 1u | 2u | 512u;
    hints[1] = static_cast<std::uint32_t>(options.x);
    hints[2] = static_cast<std::uint32_t>(options.y);
    hints[3] = static_cast<std::uint32_t>(options.width);
    hints[4] = static_cast<std::uint32_t>(options.height);
    // The gravity is the last of the 18 fields in the hints.
    hints[17] = XCB_GRAVITY_NORTH_WEST;
    setProperty(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);

    if (options.dialog) {
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE_DIALOG");
        setProperty(window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    }
    if (options.transientFor != XCB_NONE)
        setProperty(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &options.transientFor);
    if (options.ownFrameExtents) {
        setProperty32(window, "_GTK_FRAME_EXTENTS", *options.ownFrameExtents);
        // The first item, 2, says that the decorations field is valid, and the third, 0, is that
        // field. The property's type is an atom of the same name, not a cardinal.
        setProperty32(window, "_MOTIF_WM_HINTS", {2, 0, 0, 0, 0}, "_MOTIF_WM_HINTS");  // decorations: none
    }
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    // The manager may not have taken the window over yet; isManaged tells when it has.
    return window;
}

void TestClient::destroy(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
}

// An iconified window may already be unmapped, and then the server sends no real UnmapNotify. The
// synthetic one lets the manager see the withdrawal in that case too.
void TestClient::unmap(xcb_window_t window) {
    xcb_unmap_window(connection_, window);
    // ICCCM withdrawal: a synthetic UnmapNotify to the root tells the manager.
    xcb_unmap_notify_event_t event{};
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = root_;
    event.window = window;
    // These masks deliver the event to the client that selected them on the root, which is the
    // window manager.
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void TestClient::iconify(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_CHANGE_STATE");
    event.data.data32[0] = 3;  // IconicState
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

void TestClient::move(xcb_window_t window, int x, int y) {
    // The values must follow the order of the mask bits, x before y. A negative position survives
    // the cast, as the server reads the 32 bits back as signed.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    // For a managed window this is a request that the manager may adjust or refuse, so the result
    // has to be read back.
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection_);
}

void TestClient::resize(xcb_window_t window, int width, int height) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(connection_);
}

std::vector<std::uint32_t> TestClient::property(xcb_window_t window, const std::string& name) {
    // The length is counted in 32-bit units, so at most 4096 items are returned and a longer list
    // is cut there.
    const auto cookie = xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    // A property that is not set has format 0, so it gives an empty list, as does a window that is
    // gone.
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The value's length is in bytes: 16 bytes make 4 items. They are copied out before the reply
    // is freed.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<xcb_window_t> TestClient::clientList() { return property(root_, "_NET_CLIENT_LIST"); }

std::vector<xcb_window_t> TestClient::stackingList() { return property(root_, "_NET_CLIENT_LIST_STACKING"); }

xcb_window_t TestClient::activeWindow() {
    const auto value = property(root_, "_NET_ACTIVE_WINDOW");
    // XCB_NONE stands both for a property that is not set and for a manager that reports no active
    // window.
    return value.empty() ? XCB_NONE : value[0];
}

bool TestClient::isManaged(xcb_window_t window) {
    for (const xcb_window_t client : clientList())
        if (client == window) return true;
    return false;
}

bool TestClient::isHidden(xcb_window_t window) {
    const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
    for (const std::uint32_t state : property(window, "_NET_WM_STATE"))
        if (state == hidden) return true;
    return false;
}

std::optional<std::uint32_t> TestClient::wmState(xcb_window_t window) {
    const auto value = property(window, "WM_STATE");
    if (value.empty()) return std::nullopt;
    // The first item is the state; the icon window that may follow it is ignored.
    return value[0];
}

bool TestClient::isViewable(xcb_window_t window) {
    Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // Viewable means that the window and its ancestors are all mapped, so a window mapped inside
    // an unmapped frame gives false.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

void TestClient::activate(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // from a pager, as a user's click on the window would be
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
}

// Climbs from the window until the parent is the root. With a client inside a frame, the first
// pass moves to the frame and the second stops there; a window without a frame stops at itself. A
// window that vanishes on the way gives nullopt.
std::optional<TestClient::Box> TestClient::topLevelGeometry(xcb_window_t window) {
    xcb_window_t current = window;
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr));
        if (!tree) return std::nullopt;
        if (tree->parent == root_) break;
        current = tree->parent;
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, current), nullptr));
    if (!geometry) return std::nullopt;
    const int border = geometry->border_width;
    // X leaves the border out of the width and height, while x and y already mark its outer
    // corner. A width of 300 with a border of 2 therefore becomes 304.
    return Box{geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
}

}  // namespace qv::test
