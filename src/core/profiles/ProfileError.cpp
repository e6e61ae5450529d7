/*
 * Makes the ProfileError for each kind of failure, pairing the kind with a finished English
 * message. Callers can branch on the kind without parsing the text; names and directories go into
 * the message exactly as given.
 */
#include "core/profiles/ProfileError.h"

namespace qv {

ProfileError ProfileError::invalidName(const std::string& name) {
    return {Kind::invalidName,
            "\"" + name + "\" isn't a valid profile name (no spaces, slashes, colons, or leading dots)."};
}

ProfileError ProfileError::alreadyExists(const std::string& name) {
    return {Kind::alreadyExists, "A profile named \"" + name + "\" already exists."};
}

ProfileError ProfileError::notFound(const std::string& name) {
    return {Kind::notFound, "No profile named \"" + name + "\"."};
}

// Takes the profile that already holds the directory, not the one that clashes with it. The kind
// opens the sentence, so "Claude Code" gives "Claude Code dir ...".
ProfileError ProfileError::dirCollision(const std::string& existingProfile, const std::string& dir,
                                        const std::string& kind) {
    return {Kind::dirCollision,
            kind + " dir " + dir + " is already used by profile \"" + existingProfile + "\"."};
}

ProfileError ProfileError::emptyName() { return {Kind::emptyName, "Name is required."}; }

ProfileError ProfileError::reservedName() {
    return {Kind::reservedName, "\"default\" is reserved for the real, untouched Claude install."};
}

}  // namespace qv
