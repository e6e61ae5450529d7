#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/MainQueue.h"

namespace qv {

// Does one step for each name of a list, one step a turn of the main queue, so that a long list
// (drawing and writing every profile's icons) never holds the main thread for long: a click or
// an event that comes meanwhile is handled between two steps. A new list replaces what is left
// of the one before; nothing runs once the owner is gone.
class PacedWork {
public:
    using Step = std::function<void(const std::string& name)>;

    PacedWork(MainQueue& queue, Step step) : queue_(queue), step_(std::move(step)) {}
    ~PacedWork() { cancel(); }
    PacedWork(const PacedWork&) = delete;
    PacedWork& operator=(const PacedWork&) = delete;

    // The steps from the next turn on, in this order.
    void replace(std::vector<std::string> names) {
        left_.assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
        if (!next_) scheduleNext();
    }

    void cancel() {
        left_.clear();
        if (next_) next_->cancel();
        next_.reset();
    }

    bool done() const { return left_.empty(); }

private:
    void scheduleNext() {
        if (left_.empty()) return;
        next_ = std::make_shared<WorkItem>([this] {
            next_.reset();
            if (left_.empty()) return;
            const std::string name = std::move(left_.front());
            left_.pop_front();
            step_(name);
            if (!next_) scheduleNext();
        });
        queue_.asyncAfter(Delay::zero(), next_);
    }

    MainQueue& queue_;
    Step step_;
    std::deque<std::string> left_;
    std::shared_ptr<WorkItem> next_;
};

}  // namespace qv
