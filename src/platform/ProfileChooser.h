#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"

namespace qv {

// One line of the chooser: a profile's name beside its dot.
struct ChooserEntry {
    std::string name;
    ImageDescription dot;
    friend bool operator==(const ChooserEntry&, const ChooserEntry&) = default;
};

struct ChooserDescription {
    std::string title;
    std::string messageText;
    // Shown under the message, shortened in the middle where it is long.
    std::string informativeText;
    std::vector<ChooserEntry> entries;
    // The first entry is selected at the start; Return answers it.
    std::string acceptButton;
    friend bool operator==(const ChooserDescription&, const ChooserDescription&) = default;
};

// Asks the user to pick one of a few entries.
class ProfileChooser {
public:
    virtual ~ProfileChooser() = default;

    // Shows the chooser modally; the index of the chosen entry, or nothing when the
    // user cancelled (Escape or the close button).
    virtual std::optional<std::size_t> runModal(const ChooserDescription& description) = 0;
};

}  // namespace qv
