#include "linux/x11/XcbConnection.h"
#include "linux/x11/X11Log.h"
#include "linux/x11/XcbReply.h"


#include <QMetaObject>
#include <QObject>
#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    // The 0 asks the server to create the atom when it does not exist yet, so XCB_NONE here means
    // that the request failed.
    const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : XCB_NONE;
}

}  // namespace

XcbConnection::XcbConnection(const char* displayName) : context_(std::make_unique<QObject>()) {
    connection_ = xcb_connect(displayName, &screenNumber_);
    if (xcb_connection_has_error(connection_)) {
        qCInfo(x11Log, "cannot connect to the X server %s", displayName ? displayName : "of $DISPLAY");
        broken_ = true;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_ && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        broken_ = true;
        return;
    }
    root_ = it.data->root;

    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection_, &ewmh_);
    ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
    if (!ewmhReady_) {
        broken_ = true;
        return;
    }
    wmState_ = internAtom(connection_, "WM_STATE");
    wmChangeState_ = internAtom(connection_, "WM_CHANGE_STATE");
    gtkFrameExtents_ = internAtom(connection_, "_GTK_FRAME_EXTENTS");
    motifWmHints_ = internAtom(connection_, "_MOTIF_WM_HINTS");

    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, context_.get());
    QObject::connect(notifier_, &QSocketNotifier::activated, context_.get(), [this] { dispatch(); });
    // Any reply read straight through xcb (xcb-ewmh's, RandR's, a query tree's) may have pulled
    // events into xcb's queue, where the socket notifier never sees them; before the event
    // loop sleeps, they are handed on.
    if (auto* events = QAbstractEventDispatcher::instance())
        QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, context_.get(),
                         [this] { dispatchQueuedEvents(); });
}

XcbConnection::~XcbConnection() {
    context_.reset();  // stops the notifier before the socket goes away
    if (ewmhReady_) xcb_ewmh_connection_wipe(&ewmh_);
    if (connection_) xcb_disconnect(connection_);
}

bool XcbConnection::isConnected() const {
    return !broken_ && connection_ && !xcb_connection_has_error(connection_);
}

XcbConnection::HandlerToken XcbConnection::addEventHandler(EventHandler handler) {
    return handlers_.add(std::move(handler));
}

void XcbConnection::removeEventHandler(HandlerToken token) { handlers_.remove(token); }

void XcbConnection::selectEvents(xcb_window_t window, std::uint32_t mask) {
    if (!isConnected() || window == XCB_NONE) return;
    // The server knows this connection's current selection; asking it, rather than
    // remembering, stays right when a window id is reused for a new window.
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // Nothing to send when the window is gone or the events are already selected, but reading the
    // reply may have queued events.
    if (!attributes || (attributes->your_event_mask & mask) == mask) {
        scheduleDispatch();
        return;
    }
    // The request replaces the whole mask, so the earlier selection has to be sent along: asking
    // for property changes alone would switch off structure events selected before.
    const std::uint32_t selected = attributes->your_event_mask | mask;
    // Unchecked: a window that is gone by now answers with an error event, which
    // dispatch passes over.
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &selected);
    flush();
}

void XcbConnection::flush() {
    if (!isConnected()) return;
    xcb_flush(connection_);
    scheduleDispatch();
}

xcb_get_property_cookie_t XcbConnection::requestProperty32(xcb_window_t window, xcb_atom_t property) {
    // The length counts units of four bytes, so at most 4096 values are read and a longer property
    // is cut there. With the request apart from its reply, a caller can send several requests
    // before waiting for the first answer.
    return xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

std::optional<std::vector<std::uint32_t>> XcbConnection::property32Reply(xcb_get_property_cookie_t cookie) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, nullptr));
    scheduleDispatch();
    if (!reply) return std::nullopt;
    std::vector<std::uint32_t> values;
    // A property that is not set answers with format 0 and yields an empty list; nullopt is left
    // for a failed request, such as one for a window that is gone.
    if (reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        // The length comes in bytes: 12 bytes hold 3 values.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        values.assign(data, data + count);
    }
    return values;
}

std::optional<std::vector<std::uint32_t>> XcbConnection::property32(xcb_window_t window, xcb_atom_t property) {
    if (!isConnected()) return std::nullopt;
    return property32Reply(requestProperty32(window, property));
}

bool XcbConnection::windowExists(xcb_window_t window) {
    if (!isConnected() || window == XCB_NONE) return false;
    // The server answers an unknown window with an error, which shows up here as a null reply.
    XcbReply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    scheduleDispatch();
    return reply != nullptr;
}

bool XcbConnection::isSupported(xcb_atom_t atom) {
    // Read anew on each call, so the answer follows a change of window manager.
    const auto supported = property32(root_, ewmh_._NET_SUPPORTED);
    if (!supported) return false;
    for (const std::uint32_t value : *supported)
        if (value == atom) return true;
    return false;
}

void XcbConnection::sendToWindowManager(xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]) {
    if (!isConnected()) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (int i = 0; i < 5; ++i) event.data.data32[i] = data[i];
    // The message goes to the root, while event.window names the window it concerns. The two
    // substructure masks make it reach the window manager, which listens there.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    flush();
}

void XcbConnection::scheduleDispatch() {
    // A running dispatch keeps reading until xcb's queue is empty.
    if (dispatchQueued_ || dispatching_ || !isConnected()) return;
    // Several requests in a row share one queued dispatch. Queuing it, instead of dispatching
    // here, keeps handlers from running in the middle of the method that was reading a reply.
    dispatchQueued_ = true;
    QMetaObject::invokeMethod(context_.get(), [this] { dispatch(); }, Qt::QueuedConnection);
}

void XcbConnection::dispatch() {
    dispatchQueued_ = false;
    // A handler that runs a nested event loop can lead back here; the outer loop goes on to take
    // the remaining events.
    if (dispatching_ || !connection_ || broken_) return;
    dispatching_ = true;
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) deliver(*XcbReply<xcb_generic_event_t>(raw));
    dispatching_ = false;
    // The poll returns null both for an empty queue and for a lost connection, so the two are told
    // apart only here.
    if (xcb_connection_has_error(connection_)) noteBroken();
}

void XcbConnection::dispatchQueuedEvents() {
    if (dispatching_ || !connection_ || broken_) return;
    dispatching_ = true;
    // Takes only what xcb has already read and leaves the socket alone, whose own notifier reports
    // new data.
    while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(connection_))
        deliver(*XcbReply<xcb_generic_event_t>(raw));
    dispatching_ = false;
}

void XcbConnection::deliver(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == 0) return;  // an error of an unchecked request
    // The event is released after this call, so a handler that needs it later must copy it.
    handlers_.forEach([&event](const EventHandler& handler) { handler(event); });
}

void XcbConnection::noteBroken() {
    // Logged only at the first break, as broken_ is set right after.
    if (!broken_) qCInfo(x11Log, "the connection to the X server broke");
    broken_ = true;
    // A closed socket stays readable; without this the notifier would fire forever.
    if (notifier_) notifier_->setEnabled(false);
}

}  // namespace qv
