#pragma once

#include <QLineEdit>

namespace qv {

// A text field for a directory path. Its placeholder is a path too, and the part that
// matters (the profile's own folder) sits near the end, so an empty field shortens
// the placeholder in the middle rather than cutting off its end. The placeholder
// text itself (and so what a screen reader reads) stays complete.
class PathField : public QLineEdit {
public:
    explicit PathField(QWidget* parent = nullptr);

    // The placeholder as drawn in the field's current width.
    QString shownPlaceholder() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect placeholderRect() const;
};

}  // namespace qv
