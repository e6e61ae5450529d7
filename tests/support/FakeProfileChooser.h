#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/ProfileChooser.h"

namespace qv::test {

// Answers with the queued answers in order (nothing, like Escape, once they run out)
// and keeps every description it was shown.
class FakeProfileChooser : public ProfileChooser {
public:
    std::optional<std::size_t> runModal(const ChooserDescription& description) override {
        shown.push_back(description);
        if (answers.empty()) return std::nullopt;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::deque<std::optional<std::size_t>> answers;
    std::vector<ChooserDescription> shown;
};

}  // namespace qv::test
