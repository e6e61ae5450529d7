#pragma once

#include <QTabWidget>

namespace qv {

// A tab widget as large as its selected page, not as its largest one, so that a window around
// it takes the size of the tab being shown.
class SelectedTabWidget : public QTabWidget {
public:
    explicit SelectedTabWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

}  // namespace qv
