/*
 * Pairs the message shown to the user with a kind that code can branch on. The constructor is
 * private, so a new error comes from one of the static factories, which keeps kind and text
 * matched.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace qv {

// An error of profile creation or deletion; what() is the message shown to the user.
class ProfileError : public std::runtime_error {
public:
    enum class Kind { invalidName, alreadyExists, notFound, dirCollision, emptyName, reservedName };

    static ProfileError invalidName(const std::string& name);
    static ProfileError alreadyExists(const std::string& name);
    static ProfileError notFound(const std::string& name);
    // The kind argument is a label for the directory's use, such as "Claude Code", not the enum.
    static ProfileError dirCollision(const std::string& existingProfile, const std::string& dir,
                                     const std::string& kind);
    static ProfileError emptyName();
    static ProfileError reservedName();

    Kind kind() const { return kind_; }
    std::string errorDescription() const { return what(); }

private:
    ProfileError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind_;
};

}  // namespace qv
