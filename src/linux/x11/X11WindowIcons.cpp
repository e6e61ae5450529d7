#include "linux/x11/X11WindowIcons.h"

#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstring>

#include "linux/x11/XcbConnection.h"
#include "linux/x11/XcbReply.h"

namespace qv {

namespace {

// Sequence numbers wrap around: `a` comes before `b` when it is less than half the range behind.
bool before(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) < 0; }

}  // namespace

X11WindowIcons::X11WindowIcons(XcbConnection& connection, X11WindowList& windows, IconFor iconFor)
    : x_(connection), windows_(windows), iconFor_(std::move(iconFor)) {
    observer_ = windows_.addClientObserver([this](const X11WindowList::ClientNotice& notice) { onClient(notice); });
}

X11WindowIcons::~X11WindowIcons() { windows_.removeClientObserver(observer_); }

void X11WindowIcons::setClasses(std::set<std::string> classes) {
    if (classes == classes_) return;
    std::set<std::string> added;
    for (const std::string& windowClass : classes)
        if (!classes_.count(windowClass)) added.insert(windowClass);
    classes_ = std::move(classes);
    std::erase_if(icons_, [this](const auto& entry) { return !classes_.count(entry.first); });
    std::erase_if(given_, [this](const auto& entry) { return !classes_.count(entry.second.windowClass); });
    if (added.empty()) return;
    for (const auto& [window, windowClass] : windows_.clientClasses())
        if (added.count(windowClass)) give(window, windowClass);
}

void X11WindowIcons::onClient(const X11WindowList::ClientNotice& notice) {
    using Kind = X11WindowList::ClientNotice::Kind;
    switch (notice.kind) {
    case Kind::classRead: {
        const auto it = given_.find(notice.window);
        if (it != given_.end() && it->second.windowClass == notice.windowClass) return;  // read again, unchanged
        if (it != given_.end()) given_.erase(it);
        if (classes_.count(notice.windowClass)) give(notice.window, notice.windowClass);
        return;
    }
    case Kind::iconChanged: return onIconChanged(notice.window, notice.sequence);
    case Kind::forgotten: given_.erase(notice.window); return;
    }
}

void X11WindowIcons::onIconChanged(xcb_window_t window, std::uint32_t sequence) {
    const auto it = given_.find(window);
    if (it == given_.end()) return;
    Given& given = it->second;
    // A change the server made before it carried out the last write is covered by that write.
    if (before(sequence, given.writeSequence)) return;
    // The first change from then on is the write's own; any later one is someone else's.
    if (!given.writeSeen) {
        given.writeSeen = true;
        return;
    }
    // Read back first: another agent on the display giving the same icon would otherwise answer
    // each write with one of its own, for ever.
    if (!showsIcon(window, iconOf(given.windowClass))) give(window, given.windowClass);
}

bool X11WindowIcons::showsIcon(xcb_window_t window, const Icon& icon) {
    xcb_connection_t* c = x_.connection();
    // One item more than the icon: a longer one differs too.
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, x_.ewmh()._NET_WM_ICON, XCB_ATOM_CARDINAL, 0,
                            static_cast<std::uint32_t>(icon.size() + 1)),
        nullptr));
    x_.scheduleDispatch();
    return reply && reply->format == 32 &&
           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) == icon.size() * sizeof(std::uint32_t) &&
           std::memcmp(xcb_get_property_value(reply.get()), icon.data(), icon.size() * sizeof(std::uint32_t)) == 0;
}

void X11WindowIcons::give(xcb_window_t window, const std::string& windowClass) {
    if (!x_.isConnected()) return;
    const Icon& icon = iconOf(windowClass);
    if (icon.empty()) return;
    const xcb_void_cookie_t cookie = xcb_ewmh_set_wm_icon(&x_.ewmh(), XCB_PROP_MODE_REPLACE, window,
                                                          static_cast<std::uint32_t>(icon.size()),
                                                          const_cast<std::uint32_t*>(icon.data()));
    x_.flush();
    given_[window] = Given{windowClass, cookie.sequence, false};
}

const X11WindowIcons::Icon& X11WindowIcons::iconOf(const std::string& windowClass) {
    const auto it = icons_.find(windowClass);
    if (it != icons_.end()) return it->second;
    return icons_[windowClass] = iconFor_ ? iconFor_(windowClass) : Icon{};
}

}  // namespace qv
