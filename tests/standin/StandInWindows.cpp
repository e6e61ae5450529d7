/*
 * Runs the X11 windows over one xcb connection: a main window, a dialog tied to it and, if asked
 * for, a frame the program paints itself. The constructor finds the screen and the close-protocol
 * atoms, and create builds both kinds of window. An empty optional means that window does not
 * exist; destroy empties it, so it can be shown again. Painting and close requests are handled in
 * handleEvents, which has to be called when the descriptor has input.
 */
#include "StandInWindows.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::standin {

// Lays three buttons side by side against the right edge of the visible part, leftmost first;
// drawOwnFrame's colours rely on that order. For example, a window 800 wide with a right margin of
// 10 and buttons 40 wide gives right = 790 and x = 670, 710 and 750.
std::vector<std::array<int, 4>> OwnFrame::buttons(int windowWidth) const {
    std::vector<std::array<int, 4>> result;
    const int right = windowWidth - margin[1];
    for (int i = 3; i > 0; --i) result.push_back({right - i * buttonWidth, margin[2], buttonWidth, titleBarHeight});
    return result;
}

StandInWindows::StandInWindows(StandInIdentity identity) : identity_(std::move(identity)) {
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, so the error state has to be asked for;
    // the destructor disconnects in either case.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The setup lists the screens in order, so the default screen is reached by stepping to its
    // number.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
    screen_ = it.data;
    wmProtocols_ = atom("WM_PROTOCOLS");
    wmDeleteWindow_ = atom("WM_DELETE_WINDOW");
}

StandInWindows::~StandInWindows() {
    if (isConnected()) closeAll();
    xcb_disconnect(connection_);
}

bool StandInWindows::isConnected() const {
    return connection_ && screen_ && !xcb_connection_has_error(connection_);
}

int StandInWindows::fd() const { return xcb_get_file_descriptor(connection_); }

xcb_atom_t StandInWindows::atom(const char* name) {
    // The 0 has the server create the atom if it does not exist yet. Waiting for the reply costs a
    // round trip on each call.
    auto cookie = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookie, nullptr);
    if (!reply) return XCB_NONE;
    xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

xcb_window_t StandInWindows::create(const std::string& title, int width, int height, xcb_atom_t type,
                                    std::optional<xcb_window_t> transientFor) {
    const xcb_window_t window = xcb_generate_id(connection_);
    // Values must follow the order of the mask bits: background pixel before event mask. Expose
    // events are what trigger the painting of the frame.
    const std::uint32_t values[] = {screen_->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0,
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);

    auto setString = [&](xcb_atom_t property, xcb_atom_t kind, const std::string& value) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, kind, 8,
                            static_cast<std::uint32_t>(value.size()), value.data());
    };
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    setString(XCB_ATOM_WM_NAME, utf8, title);
    setString(atom("_NET_WM_NAME"), utf8, title);
    // Instance and class, each NUL-terminated.
    setString(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
              identity_.x11Instance + '\0' + identity_.x11Class + '\0');
    char host[256] = {};
    // One byte less than the array, so the zeroed last byte ends the string even if the name is
    // cut.
    gethostname(host, sizeof host - 1);
    setString(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);

    // A pid has meaning on one host only, so it goes together with the WM_CLIENT_MACHINE set
    // above.
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        1, &type);
    // Announcing WM_DELETE_WINDOW makes the window manager send a message on close, which
    // handleEvents answers, rather than cut the client off.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, wmProtocols_, XCB_ATOM_ATOM, 32, 1,
                        &wmDeleteWindow_);
    if (transientFor) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW,
                            32, 1, &*transientFor);
    }
    // Mapped after the properties are set, so the window manager finds them when it first takes up
    // the window.
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    return window;
}

std::optional<xcb_window_t> StandInWindows::showMainWindow(const std::string& title, std::optional<OwnFrame> ownFrame) {
    // A repeated call returns the existing window and ignores the new title and frame; without a
    // connection the result is empty.
    if (main_ || !isConnected()) return main_;
    ownFrame_ = ownFrame;
    main_ = create(title, mainWidth, mainHeight, atom("_NET_WM_WINDOW_TYPE_NORMAL"), std::nullopt);
    if (ownFrame_) {
        // Set after mapping, as Chromium sets them once it knows what the manager supports:
        // the agent must follow the changes.
        const std::uint32_t extents[4] = {std::uint32_t(ownFrame_->margin[0]), std::uint32_t(ownFrame_->margin[1]),
                                          std::uint32_t(ownFrame_->margin[2]), std::uint32_t(ownFrame_->margin[3])};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, *main_, atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL,
                            32, 4, extents);
        const std::uint32_t noDecorations[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
        const xcb_atom_t hints = atom("_MOTIF_WM_HINTS");
        // This property uses its own atom as its type as well as its name.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, *main_, hints, hints, 32, 5, noDecorations);
        // The graphics context for drawOwnFrame; destroy frees it together with the main window.
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, *main_, 0, nullptr);
        xcb_flush(connection_);
    }
    return main_;
}

void StandInWindows::drawOwnFrame() {
    if (!main_ || !ownFrame_) return;
    // A 24-bit true-colour visual, as on the test desktops: pixels are 0xRRGGBB.
    auto fill = [&](std::uint32_t colour, int x, int y, int width, int height) {
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t rectangle{std::int16_t(x), std::int16_t(y), std::uint16_t(width), std::uint16_t(height)};
        xcb_poly_fill_rectangle(connection_, *main_, gc_, 1, &rectangle);
    };
    // The margin order is left, right, top, bottom, the same as in _GTK_FRAME_EXTENTS.
    const auto& m = ownFrame_->margin;
    const int seenWidth = mainWidth - m[0] - m[1];
    // Painted from back to front: each fill covers part of the one before, so the order matters.
    fill(0x202020, 0, 0, mainWidth, mainHeight);                               // the shadow
    fill(0xffffff, m[0], m[2], seenWidth, mainHeight - m[2] - m[3]);           // what is seen
    fill(0xd3e3fd, m[0], m[2], seenWidth, OwnFrame::titleBarHeight);           // the title bar
    const std::uint32_t colours[3] = {0x4caf50, 0xffc107, 0xe53935};           // minimize, maximize, close
    const auto buttons = ownFrame_->buttons(mainWidth);
    // Each button is inset by 4 pixels on every side, so one 40 wide is painted 32 wide.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        fill(colours[i], buttons[i][0] + 4, buttons[i][1] + 4, buttons[i][2] - 8, buttons[i][3] - 8);
    xcb_flush(connection_);
}

std::optional<xcb_window_t> StandInWindows::showDialog(const std::string& title) {
    // With no main window, main_ is empty and the dialog gets no transient hint.
    if (!dialog_ && isConnected()) dialog_ = create(title, 320, 160, atom("_NET_WM_WINDOW_TYPE_DIALOG"), main_);
    return dialog_;
}

void StandInWindows::destroy(std::optional<xcb_window_t>& window) {
    if (!window) return;
    // Only the main window has a graphics context, so destroying the dialog must leave it alone.
    // The check needs the window's id and so comes before the reset.
    if (window == main_ && gc_ != XCB_NONE) {
        xcb_free_gc(connection_, gc_);
        gc_ = XCB_NONE;
    }
    xcb_unmap_window(connection_, *window);
    xcb_destroy_window(connection_, *window);
    window.reset();
}

void StandInWindows::activate() {
    if (!main_) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *main_;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 1;  // from an application
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Sent to the root window with the substructure masks, which is where a window manager
    // listens. It is a request, and the manager may decline it.
    xcb_send_event(connection_, 0, screen_->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
}

void StandInWindows::closeAll() {
    // The dialog goes first, while the main window it refers to still exists.
    destroy(dialog_);
    destroy(main_);
    xcb_flush(connection_);
}

bool StandInWindows::handleEvents() {
    bool changed = false;
    // Polling returns null once nothing is waiting, so this drains the queue without blocking.
    // Each event is allocated by xcb and freed at the end of the loop.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask drops the top bit, which marks events sent by another client. A count of 0
        // marks the last Expose of a series, so the whole frame is painted once.
        if ((event->response_type & 0x7f) == XCB_EXPOSE &&
            reinterpret_cast<const xcb_expose_event_t*>(event)->count == 0)
            drawOwnFrame();
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            // The window manager's close button closes that window only; the application keeps running.
            if (message->type == wmProtocols_ && message->data.data32[0] == wmDeleteWindow_) {
                if (dialog_ && message->window == *dialog_) destroy(dialog_);
                if (main_ && message->window == *main_) destroy(main_);
                xcb_flush(connection_);
                // Tells the caller that a close request came in, so it can look again at which
                // windows remain.
                changed = true;
            }
        }
        std::free(event);
    }
    return changed;
}

}  // namespace qv::standin
