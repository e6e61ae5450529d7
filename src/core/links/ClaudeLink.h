#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// The links this program hands to a copy of Claude: claude: URLs, and nothing else.
namespace ClaudeLink {

// Far above any link Claude sends (a sign-in link is a few hundred bytes), far below
// what one argument may hold.
inline constexpr std::size_t maximumLength = 16 * 1024;

// Why the text is not handed on, in words for the user; nothing when it is a link to hand on.
// A link is handed on byte for byte, so what it may hold is narrow: the claude: scheme (in
// any case), at most maximumLength bytes, valid UTF-8, no space and no control character. Chromium
// rewrites a copy's argument area into one space-joined string, so a space inside the link
// would read as a further argument of that copy (a --user-data-dir=, say) to anyone
// reading it back; a valid URL carries its spaces as %20 anyway.
std::optional<std::string> refusal(std::string_view text);

}  // namespace ClaudeLink

}  // namespace qv
