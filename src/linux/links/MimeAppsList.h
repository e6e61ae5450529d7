#pragma once

#include <string>
#include <string_view>

namespace qv {

// The text of a mimeapps.list without the user's default for one type: every line of the
// [Default Applications] group whose key is the type goes; every other line stays as it was.
// Each line kept ends with a line break.
std::string withoutDefaultApplication(std::string_view text, std::string_view type);

}  // namespace qv
