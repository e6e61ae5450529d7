#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/ProfileChooser.h"

namespace qv {

// The chooser as a dialog of its own, brought to the front: the agent has no window.
//
// Tests queue answers with setNextAnswer(): the chooser then takes the next queued
// answer without being shown.
class QtProfileChooser : public ProfileChooser {
public:
    std::optional<std::size_t> runModal(const ChooserDescription& description) override;

    void setNextAnswer(std::optional<std::size_t> answer) { nextAnswers_.push_back(answer); }

private:
    std::deque<std::optional<std::size_t>> nextAnswers_;
};

}  // namespace qv
