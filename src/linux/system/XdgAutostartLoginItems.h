#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/LoginItems.h"

namespace qv {

class HomeDirectory;

// The agent's login item as an XDG autostart entry, <config>/autostart/quillvesper.desktop,
// which the desktop session runs at login. The entry is the record: present means enabled,
// unless another tool turned it off with Hidden=true or X-GNOME-Autostart-enabled=false, which
// reads as held off (requiresApproval) so that enabling writes it afresh.
class XdgAutostartLoginItems : public LoginItems {
public:
    // `program` is the executable the entry starts.
    XdgAutostartLoginItems(std::filesystem::path entry, std::string program);

    // <config>/autostart/quillvesper.desktop, starting the running executable.
    static XdgAutostartLoginItems forCurrentUser(const HomeDirectory& home);

    LoginItemStatus status() const override;
    // Writes the entry atomically, replacing one that was turned off.
    void registerItem() override;
    // Removes the entry.
    void unregisterItem() override;

    // The entry's text.
    std::string entryText() const;
    // Whether the [Desktop Entry] group of an entry's text turns it off.
    static bool turnedOff(std::string_view text);
    const std::filesystem::path& entry() const { return entry_; }

private:
    std::filesystem::path entry_;
    std::string program_;
};

}  // namespace qv
