#pragma once

#include <string>
#include <vector>

#include "platform/FolderWatch.h"

namespace qv::test {

// A watch the test drives: `changed` says what the next ask answers (and is cleared by it).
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
        return answer;
    }

    bool watchable = true;
    bool changed = false;
    std::vector<std::string> watched;
};

}  // namespace qv::test
