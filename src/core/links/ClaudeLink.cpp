/*
 * Runs its tests in a fixed order and returns the message of the first that fails. The length test
 * comes before the two scans of the whole text, so those see at most maximumLength bytes.
 */
#include "core/links/ClaudeLink.h"

#include <algorithm>
#include <cctype>

#include "core/common/Utf8.h"

namespace qv::ClaudeLink {

namespace {

constexpr std::string_view scheme = "claude:";

// Unsigned matters: as a negative char, a byte of a multi-byte character would pass for a control
// character.
bool isSpaceOrControl(unsigned char c) { return c <= 0x20 || c == 0x7f; }

}  // namespace

std::optional<std::string> refusal(std::string_view text) {
    const bool claudeScheme =
        text.size() >= scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), text.begin(), [](char expected, char actual) {
            // Only the given text is lowered, as `scheme` is lower case already; tolower is
            // undefined for negative values, hence the cast.
            return expected == std::tolower(static_cast<unsigned char>(actual));
        });
    if (!claudeScheme) return "Only claude: links are accepted.";
    if (text.size() == scheme.size()) return "The claude: link is empty.";
    if (text.size() > maximumLength)
        return "The claude: link is longer than " + std::to_string(maximumLength) + " bytes.";
    if (std::any_of(text.begin(), text.end(), [](char c) { return isSpaceOrControl(static_cast<unsigned char>(c)); }))
        return "The claude: link contains a space or a control character.";
    // A URL is text; a copy handed bytes that are not would have to guess at them.
    if (!isValidUtf8(text)) return "The claude: link is not valid UTF-8.";
    return std::nullopt;
}

}  // namespace qv::ClaudeLink
