#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

// What the stand-in's windows tell the desktop they belong to, read as Electron and Chromium read
// it: the desktop name from CHROME_DESKTOP (without ".desktop") is the Wayland app id and the X11
// window class; --class= (Chromium's switch) names the X11 class over it. Without either, Claude
// Desktop's own.
struct StandInIdentity {
    std::string x11Instance;
    std::string x11Class;
    std::string waylandAppId;
};

StandInIdentity standInIdentity(const std::vector<std::string>& arguments,
                                const std::optional<std::string>& chromeDesktop);

}  // namespace qv::standin
