#pragma once

#include <QObject>

#include "platform/MainQueue.h"

namespace qv {

// The main queue on the Qt event loop of the thread that creates it (the main thread).
// Work may be queued from any thread; it always runs on that thread, in order of due time,
// and work due at the same moment in the order it was queued. Work still pending when the
// queue is destroyed never runs.
class QtMainQueue : public MainQueue {
public:
    QtMainQueue() = default;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    using MainQueue::asyncAfter;
    void asyncAfter(Delay delay, std::shared_ptr<WorkItem> item) override;

private:
    void schedule(Delay delay, std::shared_ptr<WorkItem> item);

    // Owns the pending timers; lives on the main thread.
    QObject context_;
};

}  // namespace qv
