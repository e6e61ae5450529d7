/*
 * Answers questions about home directories from values the test holds, one fixed home for the
 * current user and a map for named users, without asking the real system.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/HomeDirectory.h"

namespace qv::test {

class FakeHomeDirectory : public HomeDirectory {
public:
    explicit FakeHomeDirectory(std::string home) : home_(std::move(home)) {}
    std::string currentUserHome() const override { return home_; }
    // With home "/home/a" and no path set, this gives "/home/a/.config".
    std::string configHome() const override { return configHomePath.value_or(home_ + "/.config"); }
    std::optional<std::string> homeOfUser(const std::string& user) const override {
        auto it = users.find(user);
        if (it == users.end()) return std::nullopt;
        return it->second;
    }

    std::map<std::string, std::string> users;
    std::optional<std::string> configHomePath;

private:
    std::string home_;
};

}  // namespace qv::test
