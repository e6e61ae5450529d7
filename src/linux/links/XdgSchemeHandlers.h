#pragma once

#include <string>
#include <vector>

#include "platform/SchemeHandlers.h"

namespace qv {

// Default handlers through xdg-mime, which each desktop's own tool stands behind (and which
// writes the user's mimeapps.list where no desktop claims it). Clearing a choice, which
// xdg-mime cannot do, removes the type from the user's mimeapps.list. Programs are run
// directly, never through a shell, with this process's environment.
class XdgSchemeHandlers : public SchemeHandlers {
public:
    struct Places {
        std::string configHome;             // $XDG_CONFIG_HOME (or ~/.config): mimeapps.list
        std::string dataHome;               // $XDG_DATA_HOME (or ~/.local/share)
        std::vector<std::string> dataDirs;  // $XDG_DATA_DIRS (or /usr/local/share, /usr/share)
        std::string program;                // this program, as an entry of its own starts it
    };
    // The places from the environment (with the usual fallbacks) and /proc/self/exe.
    static Places placesFromEnvironment(const std::string& home);

    explicit XdgSchemeHandlers(Places places) : places_(std::move(places)) {}

    std::optional<std::string> defaultHandler(const std::string& type) override;
    bool setDefaultHandler(const std::string& type, const std::string& desktopEntry) override;
    bool clearDefaultHandler(const std::string& type) override;
    bool ensureOwnEntry(const std::string& desktopEntry) override;

    // The links entry for a program, its path quoted as desktop entries quote arguments;
    // nothing for a path that no entry can start (see desktopEntryExec).
    static std::optional<std::string> linksEntryText(const std::string& program);

private:
    Places places_;
};

}  // namespace qv
