#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/EntryWatch.h"

namespace qv::test {

// A watch the test drives: `touch` stands for a change on disk at a path, told at the next ask when
// the path is followed; `lost` makes the next ask tell that changes were missed. The paths in
// `unfollowable` cannot be followed and are told at every ask. `log`, when given, records each
// follow as "follow <path>", so that a test can see it come before a read.
class FakeEntryWatch : public EntryWatch {
public:
    bool follow(const std::string& path) override {
        followed.insert(path);
        if (log) log->push_back("follow " + path);
        return !unfollowable.count(path);
    }
    void forget(const std::string& path) override {
        followed.erase(path);
        touched.erase(path);
        forgotten.push_back(path);
    }
    std::optional<std::vector<std::string>> takeChanged() override {
        ++asks;
        std::set<std::string> told = std::exchange(touched, {});
        for (const std::string& path : followed)
            if (unfollowable.count(path)) told.insert(path);
        if (std::exchange(lost, false)) return std::nullopt;
        return std::vector<std::string>(told.begin(), told.end());
    }

    void touch(const std::string& path) {
        if (followed.count(path)) touched.insert(path);
    }

    std::set<std::string> followed;
    std::set<std::string> unfollowable;
    bool lost = false;
    std::vector<std::string> forgotten;
    int asks = 0;
    std::vector<std::string>* log = nullptr;

private:
    std::set<std::string> touched;
};

}  // namespace qv::test
