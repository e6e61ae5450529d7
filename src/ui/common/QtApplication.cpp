#include "ui/common/QtApplication.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace qv {

void QtApplication::activateIgnoringOtherApps() {
    QWidget* target = QApplication::activeWindow();
    if (!target) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && !widget->isMinimized() && widget->windowType() != Qt::Popup &&
                widget->windowType() != Qt::ToolTip) {
                target = widget;
                break;
            }
        }
    }
    if (!target) return;
    target->raise();
    target->activateWindow();
}

void QtApplication::terminate() {
    // Queued, so that a call made before the loop runs still ends it once it does.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace qv
