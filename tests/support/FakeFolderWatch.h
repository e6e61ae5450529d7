#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FolderWatch.h"

namespace qv::test {

// A watch the test drives: `changed` says what the next ask answers (and is cleared by it), with
// no names told; `changedNames` names the entries of the next ask (and is cleared by it).
class FakeFolderWatch : public FolderWatch {
public:
    bool watch(const std::string& folder) override {
        watched.push_back(folder);
        changed = false;
        return watchable;
    }
    bool takeChanges() override {
        const bool answer = changed || !watchable;
        changed = false;
        changedNames.clear();
        return answer;
    }
    std::optional<std::set<std::string>> takeChangedNames() override {
        std::set<std::string> names = std::move(changedNames);
        changedNames.clear();
        if (takeChanges()) return std::nullopt;
        return names;
    }

    bool watchable = true;
    bool changed = false;
    std::set<std::string> changedNames;
    std::vector<std::string> watched;
};

}  // namespace qv::test
