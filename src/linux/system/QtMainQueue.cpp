#include "linux/system/QtMainQueue.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace qv {

void QtMainQueue::asyncAfter(Delay delay, std::shared_ptr<WorkItem> item) {
    if (delay < Delay::zero()) delay = Delay::zero();
    if (QThread::currentThread() == context_.thread()) {
        schedule(delay, std::move(item));
        return;
    }
    // Timers belong to one thread: hand the scheduling itself over to the main thread.
    QMetaObject::invokeMethod(
        &context_, [this, delay, item = std::move(item)]() mutable { schedule(delay, std::move(item)); },
        Qt::QueuedConnection);
}

void QtMainQueue::schedule(Delay delay, std::shared_ptr<WorkItem> item) {
    if (delay == Delay::zero()) {
        // Posted events keep their order.
        QMetaObject::invokeMethod(
            &context_, [item = std::move(item)] { item->perform(); }, Qt::QueuedConnection);
        return;
    }
    // A precise timer never fires before its delay has passed.
    QTimer::singleShot(delay, Qt::PreciseTimer, &context_, [item = std::move(item)] { item->perform(); });
}

}  // namespace qv
