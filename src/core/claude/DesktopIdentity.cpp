/*
 * Builds a profile's application id from a prefix and its escaped name, and stores whether ids are
 * given out. applicationIdFor checks "default" and the option before it calls applicationId, which
 * itself depends on the name alone. The option is read from the user defaults at each call, so no
 * copy of it can go out of date.
 */
#include "core/claude/DesktopIdentity.h"

#include <cstdint>

#include "core/profiles/ProfileColor.h"
#include "platform/UserDefaults.h"

namespace qv {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";
constexpr std::string_view defaultProfileName = "default";

// "_" is not kept, so within the escaped name it can only begin an escape: "My_app" becomes
// "_4Dy_5Fapp".
bool keptAsIs(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::string DesktopIdentity::applicationId(std::string_view profileName) {
    std::string escaped;
    for (const char c : profileName) {
        const auto byte = static_cast<unsigned char>(c);
        if (keptAsIs(byte)) {
            escaped += c;
        } else {
            escaped += '_';
            escaped += hexDigits[byte >> 4];
            escaped += hexDigits[byte & 0xF];
        }
    }
    std::string id = idPrefix + escaped;
    if (id.size() <= maximumIdLength) return id;

    // "__" and eight hex digits; an escape is never cut in two.
    constexpr std::size_t hashLength = 2 + 8;
    // At most 190 characters stay. If an escape begins at index 188, the cut would leave "_4", so
    // keep drops to 188.
    std::size_t keep = maximumIdLength - hashLength;
    for (std::size_t back = 1; back <= 2 && keep >= back; ++back)
        if (id[keep - back] == '_') keep -= back;
    id.resize(keep);
    const std::uint32_t hash = ProfileColor::fnv1aHash(profileName);
    id += "__";
    // Highest four bits first, leading zeros included, so the hash fills exactly eight digits.
    for (int shift = 28; shift >= 0; shift -= 4) id += hexDigits[(hash >> shift) & 0xF];
    return id;
}

bool DesktopIdentity::enabled() const { return defaults_.boolean(enabledKey).value_or(true); }

void DesktopIdentity::setEnabled(bool on) {
    // Compared before the store, as enabled() would read the new value afterwards.
    const bool changed = on != enabled();
    defaults_.set(enabledKey, on);
    if (changed && observer_) observer_();
}

std::optional<std::string> DesktopIdentity::applicationIdFor(const std::string& profileName) const {
    if (profileName == defaultProfileName || !enabled()) return std::nullopt;
    return applicationId(profileName);
}

}  // namespace qv
