#pragma once

#include <QPoint>
#include <QWidget>

#include "platform/TagPanel.h"

namespace qv {

// The tag's window: paints one TagDrawing over the whole window, cuts the window
// to the tag's outline and moves with the pointer while a button is held on it.
class TagWidget : public QWidget {
    Q_OBJECT
public:
    TagWidget();

    void setDrawing(const TagDrawing& drawing);

Q_SIGNALS:
    // After every move the user makes by dragging.
    void dragged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateMask();

    TagDrawing drawing_;
    bool dragging_ = false;
    QPoint grabOffset_;
};

}  // namespace qv
