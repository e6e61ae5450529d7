#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::standin {

// What the stand-in writes to <data directory>/standin.json: how it was started and what
// it has done since. Rewritten whole (temporary file + rename) whenever something changes,
// so a reader never sees half a file.
struct StandInRecord {
    int pid = 0;
    std::vector<std::string> arguments;  // without argument 0
    std::string userDataDir;
    std::optional<std::string> claudeConfigDir;
    bool stdoutIsNullDevice = false;
    bool stderrIsPipe = false;
    std::vector<int> blockedSignalsAtStart;
    std::vector<int> ignoredSignalsAtStart;
    int helperPid = 0;               // the first helper's
    std::vector<int> helperPids;
    // The arguments of each later start on this data directory, which handed them over.
    std::vector<std::vector<std::string>> handedOver;
    // Every claude: link it was handed, in its own arguments and in those handed over, in order.
    std::vector<std::string> links;
    std::optional<std::uint32_t> window;
    std::optional<std::uint32_t> dialog;
    // Drawing its own frame: the margin around what is seen (left, right, top, bottom) and its
    // title-bar buttons (x, y, width, height), in window coordinates.
    std::optional<std::vector<int>> ownFrameMargin;
    std::vector<std::vector<int>> captionButtons;
    // Its window is a native Wayland one (no X11 id then), and the activation tokens it was
    // handed by later starts, in order.
    bool waylandWindow = false;
    std::vector<std::string> activationTokens;
    int quitRequests = 0;
    int recordRequests = 0;

    // Keeps the claude: links among the arguments.
    void addLinks(const std::vector<std::string>& from);
    void write() const;
};

}  // namespace qv::standin
