/*
 * Works out the names the windows carry: built-in defaults, replaced as a whole by a non-empty
 * desktop name, after which a class switch replaces the X11 class alone.
 */
#include "StandInIdentity.h"

namespace qv::standin {

StandInIdentity standInIdentity(const std::vector<std::string>& arguments,
                                const std::optional<std::string>& chromeDesktop) {
    StandInIdentity identity{"com.anthropic.claude", "com.anthropic.Claude", "Claude"};
    if (chromeDesktop && !chromeDesktop->empty()) {
        std::string name = *chromeDesktop;
        const std::string suffix = ".desktop";
        // The strict size comparison keeps a bare ".desktop" whole, so no name becomes empty.
        if (name.size() > suffix.size() && name.ends_with(suffix)) name.resize(name.size() - suffix.size());
        identity = {name, name, name};
    }
    const std::string classPrefix = "--class=";
    for (const std::string& argument : arguments)
        if (argument.starts_with(classPrefix) && argument.size() > classPrefix.size())
            identity.x11Class = argument.substr(classPrefix.size());
    return identity;
}

}  // namespace qv::standin
