/*
 * Turns the three typed fields into a profile-creation call. request() trims each field and makes
 * a blank directory absent, and create() hands the result to the store and turns an exception into
 * a message. The placeholder functions stand apart from this path: they build display text from
 * the name exactly as typed.
 */
#include "core/manage/AddProfileForm.h"

#include <array>
#include <exception>

#include "core/profiles/ProfileError.h"
#include "core/profiles/ProfileStore.h"

namespace qv::AddProfileForm {

namespace {

// An empty name with leaf "code" gives "~/.quillvesper/data/<name>/code". A name of only spaces is
// not empty here, so it is shown as typed.
std::string placeholder(const std::string& typedName, std::string_view leaf) {
    const std::string name = typedName.empty() ? std::string("<name>") : typedName;
    return "~/.quillvesper/data/" + name + "/" + std::string(leaf);
}

// White space and line breaks beyond ASCII, in UTF-8.
constexpr std::array<std::string_view, 19> unicodeSpaces{
    "\xC2\x85", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007",   "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// Compares with fixed characters, so the answer depends on no locale and bytes from 0x80 up never
// match.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Byte length of the one white-space character at the front, or 0 for none: 1 for a tab, 2 for
// U+00A0, 3 for U+3000.
std::size_t leadingSpace(std::string_view text) {
    if (text.empty()) return 0;
    if (isAsciiSpace(text.front())) return 1;
    for (auto space : unicodeSpaces)
        if (text.starts_with(space)) return space.size();
    return 0;
}

std::size_t trailingSpace(std::string_view text) {
    if (text.empty()) return 0;
    if (isAsciiSpace(text.back())) return 1;
    for (auto space : unicodeSpaces)
        if (text.ends_with(space)) return space.size();
    return 0;
}

std::optional<std::string> directory(std::string_view typed) {
    std::string text = trimmed(typed);
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::string codePlaceholder(const std::string& typedName) { return placeholder(typedName, "code"); }
std::string appPlaceholder(const std::string& typedName) { return placeholder(typedName, "app"); }

// Each pass removes one whole character, and an empty view yields 0, so a text of only spaces ends
// both loops as "".
std::string trimmed(std::string_view text) {
    while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
    while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
    return std::string(text);
}

Request request(std::string_view name, std::string_view codeDir, std::string_view appDir) {
    return {trimmed(name), directory(codeDir), directory(appDir)};
}

std::optional<std::string> create(ProfileStore& store, const Request& request) {
    try {
        store.create(request.name, request.codeDir, request.appDir);
        return std::nullopt;
    } catch (const ProfileError& error) {
        // Handlers are tried in order, so this one must stay above the general one to keep the
        // profile error's own description.
        return error.errorDescription();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
}

}  // namespace qv::AddProfileForm
