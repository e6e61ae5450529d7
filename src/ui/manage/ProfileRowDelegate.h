#pragma once

#include <QStyledItemDelegate>

namespace qv {

// Draws a row of the profile table: the colour dot, the name, and "Running" or
// "Stopped" in a smaller, fainter type.
class ProfileRowDelegate : public QStyledItemDelegate {
public:
    // Item data the rows carry besides their name (the display text).
    enum Role { dotColorRole = Qt::UserRole + 1, statusRole };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace qv
