/*
 * Filters the application's events for a window being hidden and then starts a zero-interval
 * timer, whose timeout trims the heap under glibc and does nothing elsewhere.
 */
#include "app/MemoryRelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv {

MemoryRelease::MemoryRelease() {
    release_.setSingleShot(true);
    release_.setInterval(0);
    QObject::connect(&release_, &QTimer::timeout, [] {
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
    });
    QCoreApplication::instance()->installEventFilter(this);
}

MemoryRelease::~MemoryRelease() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

void MemoryRelease::releaseSoon() { release_.start(); }

bool MemoryRelease::eventFilter(QObject* watched, QEvent* event) {
    // Child widgets receive Hide events as well; isWindow() leaves them out.
    if (event->type() == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        releaseSoon();
    // False lets the event reach its receiver.
    return false;
}

}  // namespace qv
