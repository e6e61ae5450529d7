#pragma once

#include <string>

#include "platform/SchemeHandlers.h"

namespace qv {

// Default handlers through xdg-mime, which each desktop's own tool stands behind (and which
// writes the user's mimeapps.list where no desktop claims it). Clearing a choice, which
// xdg-mime cannot do, removes the type from the user's mimeapps.list. Programs are run
// directly, never through a shell, with this process's environment.
class XdgSchemeHandlers : public SchemeHandlers {
public:
    // `configHome`: where the user's mimeapps.list lies ($XDG_CONFIG_HOME or ~/.config).
    explicit XdgSchemeHandlers(std::string configHome) : configHome_(std::move(configHome)) {}

    std::optional<std::string> defaultHandler(const std::string& type) override;
    bool setDefaultHandler(const std::string& type, const std::string& desktopEntry) override;
    bool clearDefaultHandler(const std::string& type) override;

private:
    std::string configHome_;
};

}  // namespace qv
