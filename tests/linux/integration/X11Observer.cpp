/*
 * Answers questions about windows over an X connection of its own and sends the window manager
 * requests on a user's behalf. The constructor connects, loads the EWMH atoms and finds the root
 * window; the queries and requests build on that state, so isConnected() has to be true before
 * they are used. Each query waits for its reply, and a failed one gives an empty value: no window,
 * an empty list, false or nullopt. The requests wait for nothing, so their effect has to be polled
 * for.
 */
#include "X11Observer.h"

#include <cstdlib>
#include <cstring>

namespace qv::test {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // The 0 lets the server create an atom nobody has used yet, so XCB_NONE means that the request
    // itself failed.
    auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply) return XCB_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

std::vector<xcb_window_t> windowsFrom(xcb_ewmh_get_windows_reply_t& reply) {
    // The ids live in the reply's memory, so they are copied out before the wipe frees it.
    std::vector<xcb_window_t> windows(reply.windows, reply.windows + reply.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&reply);
    return windows;
}

}  // namespace

X11Observer::X11Observer() {
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    // Leaves ewmhReady_ false, which isConnected() reports. The connection object exists even
    // after a failure, and the destructor still has to release it.
    if (xcb_connection_has_error(connection_)) return;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
    if (ewmhReady_) root_ = ewmh_.screens[screen]->root;
    wmState_ = internAtom(connection_, "WM_STATE");
    wmChangeState_ = internAtom(connection_, "WM_CHANGE_STATE");
}

X11Observer::~X11Observer() {
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    xcb_disconnect(connection_);
}

bool X11Observer::isConnected() const { return ewmhReady_ && !xcb_connection_has_error(connection_); }

xcb_window_t X11Observer::activeWindow() {
    xcb_window_t window = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, 0), &window, nullptr))
        return XCB_NONE;
    return window;
}

std::vector<xcb_window_t> X11Observer::stacking() {
    xcb_ewmh_get_windows_reply_t reply;
    if (!xcb_ewmh_get_client_list_stacking_reply(&ewmh_, xcb_ewmh_get_client_list_stacking(&ewmh_, 0), &reply,
                                                 nullptr))
        return {};
    return windowsFrom(reply);
}

std::vector<xcb_window_t> X11Observer::clientList() {
    xcb_ewmh_get_windows_reply_t reply;
    if (!xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, 0), &reply, nullptr)) return {};
    return windowsFrom(reply);
}

bool X11Observer::isHidden(xcb_window_t window) {
    xcb_ewmh_get_atoms_reply_t reply;
    if (!xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, window), &reply, nullptr)) return false;
    bool hidden = false;
    // A window can carry several states at once, so the whole list is searched.
    for (std::uint32_t i = 0; i < reply.atoms_len; ++i) hidden = hidden || reply.atoms[i] == ewmh_._NET_WM_STATE_HIDDEN;
    xcb_ewmh_get_atoms_reply_wipe(&reply);
    return hidden;
}

std::optional<std::uint32_t> X11Observer::wmState(xcb_window_t window) {
    auto cookie = xcb_get_property(connection_, 0, window, wmState_, wmState_, 0, 2);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
    if (!reply) return std::nullopt;
    std::optional<std::uint32_t> state;
    // A missing property comes back with format 0 and leaves the state empty. The length is in
    // bytes, so 4 is one 32-bit value.
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return state;
}

bool X11Observer::isViewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    if (!reply) return false;
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped frame does not count.
    const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

void X11Observer::minimize(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = wmChangeState_;
    message.data.data32[0] = 3;  // IconicState
    // The request goes to the root window, where the window manager listens with these masks; the
    // window meant is named inside the message.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // No reply is read here, so without the flush the request could stay in the output buffer.
    xcb_flush(connection_);
}

void X11Observer::activate(xcb_window_t window) {
    xcb_ewmh_request_change_active_window(&ewmh_, 0, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_NONE);
    xcb_flush(connection_);
}

}  // namespace qv::test
