#include "ui/common/UnframedWindowIcons.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QIconEngine>
#include <QPixmap>
#include <QWidget>

namespace qv {

namespace {

// An icon that is there (so no window falls back to the application's) with no picture in it.
class NoPictureEngine : public QIconEngine {
public:
    void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override {}
    QPixmap pixmap(const QSize&, QIcon::Mode, QIcon::State) override { return {}; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    QIconEngine* clone() const override { return new NoPictureEngine; }
};

bool isUnframed(const QWidget& widget) {
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Popup || type == Qt::ToolTip || widget.windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

}  // namespace

UnframedWindowIcons::UnframedWindowIcons() { QCoreApplication::instance()->installEventFilter(this); }

UnframedWindowIcons::~UnframedWindowIcons() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool UnframedWindowIcons::eventFilter(QObject* watched, QEvent* event) {
    // Polished before its window is made, which is when Qt reads the icon.
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && isUnframed(*widget)) widget->setWindowIcon(QIcon(new NoPictureEngine));
    }
    return false;
}

}  // namespace qv
