#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

// How every tag looks: a name chip or a plain coloured dot.
enum class WindowOverlayStyle { chip, dot };

// "chip" or "dot".
std::string toString(WindowOverlayStyle style);
// Exactly one of the two text forms (case-sensitive), else nothing.
std::optional<WindowOverlayStyle> windowOverlayStyle(std::string_view text);

}  // namespace qv
