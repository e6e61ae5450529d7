/*
 * Compares two palette colours to tell dark from light, and turns the application object's palette
 * change event into a call of the stored handler.
 */
#include "ui/common/QtAppearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace qv {

QtAppearance::QtAppearance(QObject* parent) : QObject(parent) {
    // The palette change is sent to the application object itself.
    QCoreApplication::instance()->installEventFilter(this);
}

bool QtAppearance::isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

bool QtAppearance::isDark() const { return isDark(QGuiApplication::palette()); }

bool QtAppearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange &&
        handler_)
        handler_();
    // False passes the event on, so the application still handles its own palette change.
    return false;
}

}  // namespace qv
