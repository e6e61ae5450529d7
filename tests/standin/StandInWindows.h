#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>

#include "StandInIdentity.h"

namespace qv::standin {

// The stand-in's X11 side: one normal top-level window and, on request, a dialog
// window transient for it. Both carry _NET_WM_PID, WM_CLIENT_MACHINE and WM_CLASS.
class StandInWindows {
public:
    // Connects to $DISPLAY; check isConnected(). The windows' WM_CLASS is the identity's.
    explicit StandInWindows(StandInIdentity identity);
    ~StandInWindows();
    StandInWindows(const StandInWindows&) = delete;
    StandInWindows& operator=(const StandInWindows&) = delete;

    bool isConnected() const;
    int fd() const;

    // Each returns the new window, or the existing one when it is already shown.
    std::optional<xcb_window_t> showMainWindow(const std::string& title);
    std::optional<xcb_window_t> showDialog(const std::string& title);
    // Asks the window manager to bring the main window forward (_NET_ACTIVE_WINDOW).
    void activate();
    // Unmaps and destroys every window.
    void closeAll();

    std::optional<xcb_window_t> mainWindow() const { return main_; }
    std::optional<xcb_window_t> dialog() const { return dialog_; }

    // Reads every pending event. True when something the caller records changed
    // (a window was closed through the window manager).
    bool handleEvents();

private:
    xcb_atom_t atom(const char* name);
    xcb_window_t create(const std::string& title, int width, int height, xcb_atom_t type,
                        std::optional<xcb_window_t> transientFor);
    void destroy(std::optional<xcb_window_t>& window);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::optional<xcb_window_t> main_;
    std::optional<xcb_window_t> dialog_;
    xcb_atom_t wmProtocols_ = XCB_NONE;
    xcb_atom_t wmDeleteWindow_ = XCB_NONE;
    StandInIdentity identity_;
};

}  // namespace qv::standin
