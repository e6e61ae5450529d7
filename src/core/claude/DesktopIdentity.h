#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

class UserDefaults;

// Each profile's copies show on the desktop as an application of their own: taskbars, docks and
// window switchers group windows by an application id (the X11 window class, the Wayland app id)
// and find the icon and name through the desktop entry of that id. Chromium-based programs take
// the id from CHROME_DESKTOP (Electron for both, Chromium for the Wayland app id) and from
// --class= (Chromium's X11 class, and its Wayland app id too), so a copy is given both.
// "default" keeps the untouched install's identity, and so does every profile while the option
// is off.
class DesktopIdentity {
public:
    static constexpr const char* enabledKey = "ProfileDesktopIdentities";
    static constexpr const char* optionTitle = "Give each profile its own icon in the taskbar and dock";
    static constexpr const char* desktopVariable = "CHROME_DESKTOP";
    static constexpr const char* classArgumentPrefix = "--class=";
    // Every id this program hands out begins so; its desktop entries and icons are named by it.
    static constexpr const char* idPrefix = "quillvesper.claude-";

    // The profile's application id: the prefix and the name with every byte but a lower-case
    // ASCII letter, a digit and "-" written as "_" and two upper-case hex digits. So it is a valid
    // desktop-file id (and D-Bus name element), holds nothing a key file, a path or a shell could
    // read into, and two names never share one, not even where a dock compares ids without regard
    // to case. A name whose id would not fit a file name is cut short and ends in "__" and its
    // hash, a form no uncut id has.
    static std::string applicationId(std::string_view profileName);
    // The longest id: its entry's file name ("<id>.desktop") stays well within 255 bytes.
    static constexpr std::size_t maximumIdLength = 200;

    explicit DesktopIdentity(UserDefaults& defaults) : defaults_(defaults) {}

    // On by default.
    bool enabled() const;
    // Stores the choice and tells the observer when it changed.
    void setEnabled(bool on);
    // Told after the option changed; one observer, the agent's entry keeper.
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    // The id a copy of the profile starts with: none for "default", or while the option is off.
    std::optional<std::string> applicationIdFor(const std::string& profileName) const;

private:
    UserDefaults& defaults_;
    std::function<void()> observer_;
};

}  // namespace qv
