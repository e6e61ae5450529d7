#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

class ProfileStore;

// The add form's logic: placeholders that follow the typed name, and creation
// from the three fields as typed.
namespace AddProfileForm {

inline constexpr std::string_view namePlaceholder = "Profile name";
inline constexpr std::string_view codeLabel = "Claude Code:";
inline constexpr std::string_view appLabel = "Claude Desktop:";
inline constexpr std::string_view chooseTitle = "Choose\u2026";
inline constexpr std::string_view createTitle = "Create";
inline constexpr std::string_view cancelTitle = "Cancel";

// The directories a profile of this name receives when the fields stay empty;
// the text as typed (untrimmed), "<name>" while it is empty.
std::string codePlaceholder(const std::string& typedName);
std::string appPlaceholder(const std::string& typedName);

// Removes white space and line breaks (ASCII and Unicode) from both ends.
std::string trimmed(std::string_view text);

struct Request {
    std::string name;
    // Absent: the default directory under the store's root.
    std::optional<std::string> codeDir;
    std::optional<std::string> appDir;
    friend bool operator==(const Request&, const Request&) = default;
};

// The trimmed fields; an empty directory stands for the default one. An empty
// name is passed on for the store to reject.
Request request(std::string_view name, std::string_view codeDir, std::string_view appDir);

// Creates the profile; absent on success, otherwise the message to show the user
// (a profile error's description, or the platform error's own text).
std::optional<std::string> create(ProfileStore& store, const Request& request);

}  // namespace AddProfileForm

}  // namespace qv
