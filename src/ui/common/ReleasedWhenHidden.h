#pragma once

#include <QHideEvent>
#include <QMetaObject>
#include <QWidget>

namespace qv {

// A top-level widget that hands its window-system resources back each time it is hidden: its
// native window and the backing store drawn into (an image shared with the X server, as large as
// the window), which Qt would otherwise keep for a window closed only to be hidden. The widgets
// and everything they hold stay, and the next show makes a native window anew, where the widget
// last was. A window minimised, or with a window of its own still open (a dialog, a menu), keeps
// them.
template <class Widget>
class ReleasedWhenHidden : public Widget {
public:
    using Widget::Widget;

protected:
    void hideEvent(QHideEvent* event) override {
        Widget::hideEvent(event);
        // Released once the hiding is done, not from inside it.
        QMetaObject::invokeMethod(this, [this] { releaseIfHidden(); }, Qt::QueuedConnection);
    }

private:
    void releaseIfHidden() {
        if (this->isVisible() || !this->windowHandle()) return;
        for (const QWidget* child : this->template findChildren<QWidget*>())
            if (child->isWindow() && child->isVisible()) return;
        this->destroy();
    }
};

}  // namespace qv
