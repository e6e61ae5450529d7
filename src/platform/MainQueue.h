#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace qv {

using Task = std::function<void()>;
using Delay = std::chrono::milliseconds;

// A unit of work that can be cancelled before it runs.
class WorkItem {
public:
    explicit WorkItem(Task task) : task_(std::move(task)) {}
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    void perform() {
        if (!cancelled_ && task_) task_();
    }

private:
    Task task_;
    bool cancelled_ = false;
};

// The one main thread's queue. Everything the agent does runs on it.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs the item on the main thread once the delay has passed (never synchronously).
    virtual void asyncAfter(Delay delay, std::shared_ptr<WorkItem> item) = 0;

    void asyncAfter(Delay delay, Task task) { asyncAfter(delay, std::make_shared<WorkItem>(std::move(task))); }
    void async(Task task) { asyncAfter(Delay::zero(), std::move(task)); }
};

}  // namespace qv
