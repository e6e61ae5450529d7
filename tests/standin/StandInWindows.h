#pragma once

#include <xcb/xcb.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "StandInIdentity.h"

namespace qv::standin {

// A main window that draws its own frame as Chromium's does where the window manager draws
// none: a shadow margin around what is seen (said in _GTK_FRAME_EXTENTS), a title bar with
// minimize, maximize and close at its right end, and no decorations asked of the manager
// (_MOTIF_WM_HINTS).
struct OwnFrame {
    std::array<int, 4> margin{16, 16, 10, 32};  // left, right, top, bottom, as Chromium's on KWin
    static constexpr int titleBarHeight = 40;   // Chromium's tab strip, restored
    static constexpr int buttonWidth = 32;
    // The three buttons, in window coordinates (x, y, width, height), left to right.
    std::vector<std::array<int, 4>> buttons(int windowWidth) const;
};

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
    std::optional<xcb_window_t> showMainWindow(const std::string& title, std::optional<OwnFrame> ownFrame = {});
    std::optional<xcb_window_t> showDialog(const std::string& title);
    // Asks the window manager to bring the main window forward (_NET_ACTIVE_WINDOW).
    void activate();
    // Unmaps and destroys every window.
    void closeAll();

    std::optional<xcb_window_t> mainWindow() const { return main_; }
    static constexpr int mainWidth = 640;
    static constexpr int mainHeight = 400;
    std::optional<xcb_window_t> dialog() const { return dialog_; }

    // Reads every pending event. True when something the caller records changed
    // (a window was closed through the window manager).
    bool handleEvents();

private:
    xcb_atom_t atom(const char* name);
    xcb_window_t create(const std::string& title, int width, int height, xcb_atom_t type,
                        std::optional<xcb_window_t> transientFor);
    void destroy(std::optional<xcb_window_t>& window);
    void drawOwnFrame();

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    std::optional<xcb_window_t> main_;
    std::optional<xcb_window_t> dialog_;
    std::optional<OwnFrame> ownFrame_;
    xcb_gcontext_t gc_ = XCB_NONE;
    xcb_atom_t wmProtocols_ = XCB_NONE;
    xcb_atom_t wmDeleteWindow_ = XCB_NONE;
    StandInIdentity identity_;
};

}  // namespace qv::standin
