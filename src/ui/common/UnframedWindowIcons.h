#pragma once

#include <QObject>

namespace qv {

// Keeps the application's icon off the windows no window manager frames: menus, tooltips and
// tags. Qt gives every new window the application's icon, in all its sizes, as _NET_WM_ICON; a
// menu gets a new window at each opening, so each opening would draw and send the whole icon
// (hundreds of kilobytes) for a window that shows no icon anywhere. Such a window is given, just
// before it is first shown, an icon with no pictures, which Qt sends nothing for. Framed windows
// (the Manage window, alerts, dialogs) keep the application's icon.
class UnframedWindowIcons : public QObject {
public:
    // Watches every widget of the application from here on.
    UnframedWindowIcons();
    ~UnframedWindowIcons() override;
    UnframedWindowIcons(const UnframedWindowIcons&) = delete;
    UnframedWindowIcons& operator=(const UnframedWindowIcons&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qv
