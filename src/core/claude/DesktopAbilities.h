#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

// The display server the agent runs on, as far as its window work is concerned.
enum class DesktopKind {
    x11,                  // an X11 session: every window is an X11 window
    waylandWithXWayland,  // a Wayland session whose XWayland shows X11 clients' windows
    waylandWithoutX,      // a Wayland session with no X server to reach
};

// What a backend reads about the session, once, at start.
struct SessionFacts {
    // The session is a Wayland one (WAYLAND_DISPLAY, or XDG_SESSION_TYPE=wayland).
    bool waylandSession = false;
    // An X server answered: the X11 session's own, or XWayland.
    bool xDisplay = false;
    // The agent was asked to use Qt's Wayland platform, which it does not follow: its window
    // work needs X11.
    bool waylandPlatformRequested = false;
    // A Wayland compositor can be reached (WAYLAND_DISPLAY): without one, Chromium falls back
    // to X11 even on a session that calls itself Wayland.
    bool waylandDisplay = false;
};

// Decides what the agent's window features can do on this desktop and for each copy of Claude.
// The agent reads and places windows through X11 only: a copy's windows are within its reach when
// they are X11 windows (always on X11; through XWayland when the copy was started so), and never
// when the copy is a native Wayland client, which Claude Desktop is on a Wayland session unless it
// is told otherwise.
class DesktopAbilities {
public:
    static constexpr const char* ozoneX11Argument = "--ozone-platform=x11";
    static constexpr const char* throughXWaylandTitle =
        "Run Claude Desktop through XWayland (needed for window tags on Wayland)";

    explicit DesktopAbilities(SessionFacts facts) : facts_(facts) {}

    DesktopKind kind() const;
    // Whether there is an X server for tags and window focusing at all.
    bool hasWindowFeatures() const { return kind() != DesktopKind::waylandWithoutX; }

    // Whether a copy's windows are X11 windows, given the window system its command line chose
    // (ProcessInspector::chosenWindowSystem).
    bool copyHasX11Windows(const std::optional<std::string>& chosenWindowSystem) const;

    // What the agent adds after a copy's own arguments when it starts one, with the XWayland
    // option as set.
    std::vector<std::string> launchArguments(bool throughXWayland) const;
    // Whether a copy the agent starts runs as an X11 client, with the XWayland option as set.
    bool startsX11Copies(bool throughXWayland) const {
        if (kind() == DesktopKind::waylandWithoutX) return false;
        return throughXWayland || !offersThroughXWayland();
    }
    // Whether the XWayland option makes a difference here (it is shown only then).
    bool offersThroughXWayland() const {
        return kind() == DesktopKind::waylandWithXWayland && facts_.waylandDisplay;
    }

    // Whether the keys held when an item of a menu the panel draws is chosen can be read: only
    // an X server that owns the keyboard (an X11 session) knows them.
    bool panelMenuReportsModifiers() const { return kind() == DesktopKind::x11; }

    // The line under the tag setting that says which window features cannot work, and why;
    // absent when all of them work. `unreachable` names the running profiles whose windows are
    // out of reach (copyHasX11Windows false), `displaced` those whose tags something else moved
    // away from their windows (and that are hidden for it), each in menu order.
    std::optional<std::string> settingsNote(const std::vector<std::string>& unreachable, bool throughXWayland,
                                            const std::vector<std::string>& displaced = {}) const;

private:
    SessionFacts facts_;
};

}  // namespace qv
