#pragma once

#include <string>

namespace qv {

class SchemeHandlers;
class UserDefaults;

// The option "Send Claude links to the profile that asked": while it is on, this program's
// links entry is the desktop's handler of claude: links. Off by default. Turning it on
// remembers the handler it replaces (Claude Desktop's own, as a rule), and turning it off
// puts that one back, unless the user has since chosen yet another handler.
class LinkHandlerRegistration {
public:
    static constexpr const char* title = "Send Claude links to the profile that asked";
    static constexpr const char* explanation =
        "Sign-in and other claude:// links open in the profile whose Claude window was active last. "
        "When that was a while ago and several profiles run, you are asked which one. "
        "Turning this off gives the links back to the application that had them before.";

    static constexpr const char* linkType = "x-scheme-handler/claude";
    static constexpr const char* entry = "quillvesper-links.desktop";
    static constexpr const char* enabledKey = "SendLinksToAskingProfile";
    // The handler it replaced; "" when there was none.
    static constexpr const char* previousKey = "PreviousClaudeLinkHandler";

    LinkHandlerRegistration(UserDefaults& defaults, SchemeHandlers& handlers);

    bool isEnabled() const;
    // True when the desktop now does as asked; on failure nothing is remembered as changed.
    bool setEnabled(bool enabled);

private:
    UserDefaults& defaults_;
    SchemeHandlers& handlers_;
};

}  // namespace qv
