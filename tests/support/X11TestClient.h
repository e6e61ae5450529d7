#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct ClientWindowOptions {
    std::uint32_t pid = 0;  // _NET_WM_PID; 0 leaves it unset
    int x = 100;
    int y = 100;
    int width = 300;
    int height = 200;
    bool dialog = false;              // _NET_WM_WINDOW_TYPE_DIALOG
    xcb_window_t transientFor = XCB_NONE;
    // Drawing its own frame as Chromium does: _GTK_FRAME_EXTENTS (left, right, top, bottom)
    // and _MOTIF_WM_HINTS asking for no decorations, both set before it is mapped.
    std::optional<std::vector<std::uint32_t>> ownFrameExtents = std::nullopt;
    std::string windowClass = "QvTest";  // WM_CLASS's class; the instance is "qvtest"
};

// An X11 client of its own (a separate connection), standing in for an application:
// it owns windows and asks the window manager for what an application would. It also
// reads the server's state independently of the code under test.
class TestClient {
public:
    TestClient();
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool isConnected() const;
    int fd() const;
    // Reads whatever events arrived; false once the connection has broken.
    bool drain();

    // Creates and maps a window; its requested position is honoured (USPosition).
    xcb_window_t createWindow(const ClientWindowOptions& options);
    void destroy(xcb_window_t window);
    void unmap(xcb_window_t window);
    // The ICCCM request an application makes to be iconified.
    void iconify(xcb_window_t window);
    void move(xcb_window_t window, int x, int y);
    void resize(xcb_window_t window, int width, int height);

    std::vector<xcb_window_t> clientList();
    std::vector<xcb_window_t> stackingList();
    xcb_window_t activeWindow();
    bool isManaged(xcb_window_t window);
    // _NET_WM_STATE_HIDDEN is set.
    bool isHidden(xcb_window_t window);
    // ICCCM WM_STATE: 1 normal, 3 iconic; absent when not set.
    std::optional<std::uint32_t> wmState(xcb_window_t window);
    bool isViewable(xcb_window_t window);
    // What a user's click on the window in a pager asks of the window manager.
    void activate(xcb_window_t window);
    std::vector<std::uint32_t> property(xcb_window_t window, const std::string& name);
    // Sets WM_CLASS as a program does: the instance "qvtest" and the class.
    void setWindowClass(xcb_window_t window, const std::string& windowClass);
    // Sets a property of 32-bit items of the given type (a cardinal list by default).
    void setProperty32(xcb_window_t window, const std::string& name, const std::vector<std::uint32_t>& values,
                       const std::string& type = "CARDINAL");

    struct Box {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The geometry of the window's top-level ancestor (the frame the manager drew).
    std::optional<Box> topLevelGeometry(xcb_window_t window);

private:
    xcb_atom_t atom(const std::string& name);
    void setProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format,
                     std::uint32_t count, const void* data);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_visualid_t visual_ = 0;
};

}  // namespace qv::test
