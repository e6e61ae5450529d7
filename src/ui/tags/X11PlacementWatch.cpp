#include "ui/tags/X11PlacementWatch.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

namespace qv {

namespace {

// Whether sequence number a comes after b, across the wrap at 2^32.
bool after(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

}  // namespace

X11PlacementWatch::X11PlacementWatch(xcb_connection_t* connection, xcb_window_t window, Handler handler)
    : connection_(connection), window_(window), handler_(std::move(handler)) {
    if (connection_) {
        if (auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window_), nullptr)) {
            root_ = tree->root;
            parentIsRoot_ = tree->parent == tree->root;
            std::free(tree);
        }
        // Nothing the server says about the window counts until the owner has asked for something.
        marker_ = xcb_no_operation(connection_).sequence;
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11PlacementWatch::~X11PlacementWatch() { QCoreApplication::instance()->removeNativeEventFilter(this); }

void X11PlacementWatch::markRequest() {
    // A request of no effect: its sequence number lies between every request before and the
    // owner's own, which Qt sends right after it.
    if (connection_) marker_ = xcb_no_operation(connection_).sequence;
}

bool X11PlacementWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // Only the server's own word: another client may send any event it likes.
    if (event->response_type & 0x80) return false;
    switch (event->response_type) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (configure->window != window_) return false;
        geometry_ = QRect(configure->x, configure->y, configure->width, configure->height);
        break;
    }
    case XCB_MAP_NOTIFY:
        if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window != window_) return false;
        break;
    case XCB_REPARENT_NOTIFY: {
        const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (reparent->window != window_) return false;
        parentIsRoot_ = reparent->parent == root_;
        geometry_.reset();
        break;
    }
    default:
        return false;
    }
    lastEventSequence_ = event->full_sequence;
    // Once Qt has handled the event too, and once for all that arrive together.
    if (!tellScheduled_) {
        tellScheduled_ = true;
        QTimer::singleShot(0, this, [this] { tell(); });
    }
    return false;
}

void X11PlacementWatch::tell() {
    tellScheduled_ = false;
    if (!handler_) return;
    if (geometry_ && parentIsRoot_) {
        handler_(*geometry_, after(lastEventSequence_, marker_));
        return;
    }
    if (const auto root = askServer()) handler_(*root, true);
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
