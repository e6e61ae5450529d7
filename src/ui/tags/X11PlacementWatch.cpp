#include "ui/tags/X11PlacementWatch.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

constexpr char readBackName[] = "_QUILLVESPER_READ_BACK";

// Whether sequence number a comes after b, or is b, across the wrap at 2^32.
bool notBefore(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) >= 0; }

}  // namespace

X11PlacementWatch::X11PlacementWatch(xcb_connection_t* connection, xcb_window_t window, Handler handler)
    : connection_(connection), window_(window), handler_(std::move(handler)) {
    if (connection_) {
        const auto treeCookie = xcb_query_tree(connection_, window_);
        const auto atomCookie = xcb_intern_atom(connection_, 0, std::strlen(readBackName), readBackName);
        if (auto* tree = xcb_query_tree_reply(connection_, treeCookie, nullptr)) {
            root_ = tree->root;
            parentIsRoot_ = tree->parent == tree->root;
            std::free(tree);
        }
        if (auto* atom = xcb_intern_atom_reply(connection_, atomCookie, nullptr)) {
            readBackAtom_ = atom->atom;
            std::free(atom);
        }
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11PlacementWatch::~X11PlacementWatch() { QCoreApplication::instance()->removeNativeEventFilter(this); }

void X11PlacementWatch::readBack() {
    if (!connection_ || readBackAtom_ == XCB_NONE) return;
    // Sent to the window with no event mask, the event goes to the client that made it: this one.
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window_;
    event.type = readBackAtom_;
    event.data.data32[0] = ++readBackNumber_;
    readBackSequence_ = xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                                       reinterpret_cast<const char*>(&event))
                            .sequence;
    xcb_flush(connection_);
}

bool X11PlacementWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->window != window_ || client->type != readBackAtom_ || readBackAtom_ == XCB_NONE) return false;
        // An earlier read-back is passed by: the owner has asked for more since. The latest one
        // asks the server, not the events before it: Qt drops a ConfigureNotify when a later one
        // for the same window waits in its queue, perhaps behind this event.
        if (client->data.data32[0] == readBackNumber_ && handler_)
            if (const auto root = askServer()) handler_(*root, true);
        return true;  // the agent's own; Qt has nothing to do with it
    }
    case XCB_CONFIGURE_NOTIFY: {
        // Only the server's own word: another client may send any event it likes.
        if (event->response_type & 0x80) return false;
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (configure->window != window_ || !handler_) return false;
        const bool current = readBackSequence_ && notBefore(event->full_sequence, *readBackSequence_);
        if (parentIsRoot_) {
            handler_(QRect(configure->x, configure->y, configure->width, configure->height), current);
        } else if (current) {
            // Inside another window: the event says where within it.
            if (const auto root = askServer()) handler_(*root, true);
        }
        return false;
    }
    case XCB_REPARENT_NOTIFY: {
        if (event->response_type & 0x80) return false;
        const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (reparent->window == window_) parentIsRoot_ = reparent->parent == root_;
        return false;
    }
    default:
        return false;
    }
}

std::optional<QRect> X11PlacementWatch::askServer() {
    if (!connection_ || root_ == XCB_NONE) return std::nullopt;
    const auto geometryCookie = xcb_get_geometry(connection_, window_);
    const auto originCookie = xcb_translate_coordinates(connection_, window_, root_, 0, 0);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, geometryCookie, nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(connection_, originCookie, nullptr);
    std::optional<QRect> result;
    if (geometry && origin) result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return result;
}

}  // namespace qv
