#include "linux/x11/X11Accessibility.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qv {

namespace {

constexpr std::uint32_t clientEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

}  // namespace

X11Accessibility::X11Accessibility(XcbConnection& connection, std::function<Point()> origin)
    : x_(connection), ewmh_(connection), origin_(std::move(origin)) {
    handler_ = x_.addEventHandler([this](const xcb_generic_event_t& event) { handleEvent(event); });
}

X11Accessibility::~X11Accessibility() { x_.removeEventHandler(handler_); }

std::optional<xcb_window_t> X11Accessibility::toWindow(WindowRef ref) {
    if (ref == 0 || ref > std::numeric_limits<xcb_window_t>::max()) return std::nullopt;
    return static_cast<xcb_window_t>(ref);
}

std::optional<std::vector<WindowRef>> X11Accessibility::windows(Pid pid) {
    const auto windows = ewmh_.windowsOf(pid);
    if (!windows) return std::nullopt;
    return std::vector<WindowRef>(windows->begin(), windows->end());
}

std::optional<Rect> X11Accessibility::areaOf(WindowRef window) {
    const auto w = toWindow(window);
    if (!w) return std::nullopt;
    // A watched window's area is kept from its events (every layout of its tag reads it).
    if (const auto it = watched_.find(*w); it != watched_.end() && !it->second.gone && it->second.geometry)
        return it->second.geometry;
    return ewmh_.area(*w);
}

std::optional<Point> X11Accessibility::position(WindowRef window) {
    const auto area = areaOf(window);
    if (!area) return std::nullopt;
    const Point origin = origin_ ? origin_() : Point{};
    return Point{area->origin.x - origin.x, area->origin.y - origin.y};
}

std::optional<Size> X11Accessibility::size(WindowRef window) {
    const auto area = areaOf(window);
    if (!area) return std::nullopt;
    return area->size;
}

WindowFraming X11Accessibility::framing(WindowRef window) {
    const auto w = toWindow(window);
    if (!w) return {};
    if (const auto it = watched_.find(*w); it != watched_.end() && !it->second.gone) return it->second.framing;
    return ewmh_.framing(*w);
}

std::optional<bool> X11Accessibility::isMinimized(WindowRef window) {
    const auto w = toWindow(window);
    if (!w) return std::nullopt;
    return ewmh_.isMinimized(*w);
}

bool X11Accessibility::setMinimized(WindowRef window, bool minimized) {
    const auto w = toWindow(window);
    if (!w) return false;
    return minimized ? ewmh_.iconify(*w) : ewmh_.restore(*w);
}

bool X11Accessibility::raise(WindowRef window) {
    const auto w = toWindow(window);
    return w && ewmh_.raise(*w);
}

ObserverToken X11Accessibility::addWindowObserver(Pid, WindowRef window, WindowObserver observer) {
    const auto w = toWindow(window);
    // No such window: the observer never fires.
    const ObserverToken token = observers_.add({w.value_or(XCB_NONE), std::move(observer)});
    if (!w) return token;
    auto [it, isNew] = watched_.try_emplace(*w);
    ++it->second.observerCount;
    if (!isNew) return token;

    // Select first, then read, so that no change falls between the two.
    x_.selectEvents(x_.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    x_.selectEvents(*w, clientEvents);
    Watched& watched = it->second;
    followFrame(*w, watched);
    watched.geometry = ewmh_.area(*w);
    watched.decorated = decoratedOf(watched);
    watched.framing = ewmh_.framing(*w);
    watched.minimized = ewmh_.isMinimized(*w).value_or(false);
    const auto clients = ewmh_.clientList();
    watched.managed = clients && std::find(clients->begin(), clients->end(), *w) != clients->end() &&
                      !isWithdrawn(*w);
    watched.gone = !watched.geometry;
    return token;
}

void X11Accessibility::removeWindowObserver(ObserverToken token) {
    const Observer* found = observers_.find(token);
    if (!found) return;
    const xcb_window_t w = found->client;
    observers_.remove(token);
    const auto it = watched_.find(w);
    if (it == watched_.end()) return;
    if (--it->second.observerCount == 0) {
        clientOfFrame_.erase(it->second.frame);
        watched_.erase(it);
    }
}

void X11Accessibility::handleEvent(const xcb_generic_event_t& event) {
    if (watched_.empty()) return;
    // The same connection may also hear of these windows through their parents (the window
    // list selects the root's substructure): only the window's own copy of an event counts.
    switch (event.response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.event != e.window) break;
        if (const auto client = watchedClientOf(e.window)) {
            if (*client != e.window && followFrameMove(*client, e)) break;
            refreshGeometry(*client);
        }
        break;
    }
    case XCB_MAP_NOTIFY: {
        // A restored window counts as restored once it is back on screen.
        const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (e.event != e.window) break;
        if (const auto client = watchedClientOf(e.window)) refreshMinimized(*client);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
        if (e.event != e.window) break;
        if (const auto it = watched_.find(e.window); it != watched_.end() && !it->second.gone) {
            followFrame(e.window, it->second);
            refreshGeometry(e.window);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
        if (watched_.count(e.window)) markGone(e.window);
        clientOfFrame_.erase(e.window);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window == x_.root()) {
            if (e.atom == x_.ewmh()._NET_CLIENT_LIST) checkStillManaged();
        } else if (watched_.count(e.window)) {
            if (e.atom == x_.ewmh()._NET_FRAME_EXTENTS) refreshGeometry(e.window);
            else if (e.atom == x_.gtkFrameExtentsAtom() || e.atom == x_.motifWmHintsAtom()) refreshFraming(e.window);
            else if (e.atom == x_.ewmh()._NET_WM_STATE || e.atom == x_.wmStateAtom()) refreshMinimized(e.window);
        }
        break;
    }
    default:
        break;
    }
}

std::optional<xcb_window_t> X11Accessibility::watchedClientOf(xcb_window_t window) const {
    if (watched_.count(window)) return window;
    if (const auto frame = clientOfFrame_.find(window); frame != clientOfFrame_.end()) return frame->second;
    return std::nullopt;
}

std::optional<Rect> X11Accessibility::decoratedOf(const Watched& watched) {
    if (watched.frame == XCB_NONE) return std::nullopt;
    return ewmh_.topLevelGeometry(watched.frame);
}

void X11Accessibility::followFrame(xcb_window_t client, Watched& watched) {
    if (watched.frame != XCB_NONE) clientOfFrame_.erase(watched.frame);
    watched.frame = XCB_NONE;
    const auto frame = ewmh_.topLevelAncestor(client);
    if (!frame || *frame == client) return;
    watched.frame = *frame;
    clientOfFrame_[*frame] = client;
    x_.selectEvents(*frame, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

void X11Accessibility::refreshGeometry(xcb_window_t client) {
    const auto it = watched_.find(client);
    if (it == watched_.end() || it->second.gone) return;
    const auto geometry = ewmh_.area(client);
    if (!geometry) return;  // going away; its destroy event follows
    const std::optional<Rect> previous = it->second.geometry;
    const std::optional<Rect> previousDecorated = it->second.decorated;
    it->second.geometry = geometry;
    it->second.decorated = decoratedOf(it->second);
    if (!previous) return;
    const bool resized = previous->size != geometry->size;
    // A frame that changes around an unchanged window (a manager animating a restore, a
    // new decoration) changes what covers what: reported as a move.
    const bool moved = previous->origin != geometry->origin || (!resized && previousDecorated != it->second.decorated);
    // Observers may remove themselves: look the window up afresh for each event.
    if (moved) report(client, WindowEvent::moved);
    if (resized) report(client, WindowEvent::resized);
}

bool X11Accessibility::followFrameMove(xcb_window_t client, const xcb_configure_notify_event_t& frameEvent) {
    // Every move of a framed window comes here first, so its tag follows without waiting for
    // answers from the server. A window keeps its place inside a frame of unchanged size (a
    // change of the frame's extents comes as its own event); where its place inside changes
    // anyway, its own configure event follows and is read in full.
    const auto it = watched_.find(client);
    if (it == watched_.end() || it->second.gone || !it->second.geometry || !it->second.decorated) return false;
    const double border = frameEvent.border_width;
    const Rect decorated{{double(frameEvent.x), double(frameEvent.y)},
                         {frameEvent.width + 2 * border, frameEvent.height + 2 * border}};
    const Rect previous = *it->second.decorated;
    if (decorated.size != previous.size) return false;
    it->second.decorated = decorated;
    if (decorated.origin == previous.origin) return true;  // restacked only
    it->second.geometry->origin.x += decorated.origin.x - previous.origin.x;
    it->second.geometry->origin.y += decorated.origin.y - previous.origin.y;
    report(client, WindowEvent::moved);
    return true;
}

void X11Accessibility::refreshMinimized(xcb_window_t client) {
    const auto it = watched_.find(client);
    if (it == watched_.end() || it->second.gone) return;
    const auto minimized = ewmh_.isMinimized(client);
    if (!minimized || *minimized == it->second.minimized) return;
    // The window manager may drop the minimized state before it maps the window again:
    // what is laid out over the window must wait until the window is there to be seen.
    if (!*minimized && !ewmh_.isViewable(client)) return;
    it->second.minimized = *minimized;
    report(client, *minimized ? WindowEvent::minimized : WindowEvent::restored);
}

void X11Accessibility::refreshFraming(xcb_window_t client) {
    const auto it = watched_.find(client);
    if (it == watched_.end() || it->second.gone) return;
    const WindowFraming framing = ewmh_.framing(client);
    if (framing == it->second.framing) return;
    it->second.framing = framing;
    // What is seen of the window has moved, though the window has not.
    report(client, WindowEvent::moved);
}

void X11Accessibility::checkStillManaged() {
    const auto clients = ewmh_.clientList();
    if (!clients) return;
    std::vector<xcb_window_t> withdrawn;
    for (auto& [window, watched] : watched_) {
        if (watched.gone) continue;
        const bool listed = std::find(clients->begin(), clients->end(), window) != clients->end();
        // Managed once listed and given its state: a window the manager is still framing
        // may be listed and dropped again before it settles.
        if (listed && !watched.managed) watched.managed = !isWithdrawn(window);
        else if (!listed && watched.managed && isWithdrawn(window)) withdrawn.push_back(window);
    }
    for (const xcb_window_t window : withdrawn) markGone(window);
}

bool X11Accessibility::isWithdrawn(xcb_window_t client) {
    // A manager may leave a window out of its list for a moment while it frames it; a
    // window it has really given up has no WM_STATE, or the withdrawn state, or is gone.
    const auto state = x_.property32(client, x_.wmStateAtom());
    return !state || state->empty() || (*state)[0] == XCB_ICCCM_WM_STATE_WITHDRAWN;
}

void X11Accessibility::markGone(xcb_window_t client) {
    const auto it = watched_.find(client);
    if (it == watched_.end() || it->second.gone) return;
    it->second.gone = true;
    clientOfFrame_.erase(it->second.frame);
    it->second.frame = XCB_NONE;
    report(client, WindowEvent::destroyed);
}

void X11Accessibility::report(xcb_window_t client, WindowEvent event) {
    observers_.forEach([client, event](const Observer& entry) {
        if (entry.client == client) entry.observer(event);
    });
}

}  // namespace qv
