#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "linux/x11/X11WindowList.h"

namespace qv {

class XcbConnection;

// Gives the managed windows of chosen classes (WM_CLASS) an icon of their own (_NET_WM_ICON),
// for taskbars that draw a window's own icon (IceWM's, Xfce's tasklist) rather than its desktop
// entry's. A window of another class (a copy started otherwise) keeps its own.
//
// The icon is set when such a window is learnt or takes the class, and again whenever anyone
// else sets the window's icon later (its program may set its own once more): the window list's
// events tell both, and the icon is read back only when someone else changed it. Between those
// events no request is sent.
class X11WindowIcons {
public:
    // _NET_WM_ICON's form: width, height and that many ARGB pixels, for each size.
    using Icon = std::vector<std::uint32_t>;
    // The icon for the windows of a class, drawn once per class when its first window is seen;
    // an empty one leaves them alone.
    using IconFor = std::function<Icon(const std::string& windowClass)>;

    // Both must outlive this object.
    X11WindowIcons(XcbConnection& connection, X11WindowList& windows, IconFor iconFor);
    ~X11WindowIcons();
    X11WindowIcons(const X11WindowIcons&) = delete;
    X11WindowIcons& operator=(const X11WindowIcons&) = delete;

    // The classes whose windows show the icon. Windows of a class that is added get it at once;
    // those of a class that is left out keep what they show. The same set again sends nothing.
    void setClasses(std::set<std::string> classes);

private:
    // A window given its class's icon, and the last write of it.
    struct Given {
        std::string windowClass;
        std::uint32_t writeSequence = 0;
        bool writeSeen = false;  // the change the write made has come back as an event
    };

    void onClient(const X11WindowList::ClientNotice& notice);
    void onIconChanged(xcb_window_t window, std::uint32_t sequence);
    void give(xcb_window_t window, const std::string& windowClass);
    // Whether the window's icon is `icon` now (one round trip).
    bool showsIcon(xcb_window_t window, const Icon& icon);
    const Icon& iconOf(const std::string& windowClass);

    XcbConnection& x_;
    X11WindowList& windows_;
    IconFor iconFor_;
    ObserverToken observer_ = 0;
    std::set<std::string> classes_;
    std::map<std::string, Icon> icons_;
    std::map<xcb_window_t, Given> given_;
};

}  // namespace qv
