#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qv {

struct OpenPanelOptions {
    std::string message;
    std::string prompt;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // Only applications may be chosen: on Linux a program, an AppImage, a desktop entry or a
    // bundle folder.
    bool applicationsOnly = false;
    std::string initialDirectory;
};

class OpenPanel {
public:
    virtual ~OpenPanel() = default;

    // Runs the panel modally; the chosen path, or absent when cancelled.
    virtual std::optional<std::string> runModal(const OpenPanelOptions& options) = 0;
};

}  // namespace qv
