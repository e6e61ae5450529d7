#pragma once

#include <QLabel>

namespace qv {

// A one-line label that shortens its text in the middle when it lacks room. Its
// text (and so what a screen reader reads) stays complete.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text as drawn in the label's current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qv
