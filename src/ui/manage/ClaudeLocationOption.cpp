/*
 * Shows the current Claude Desktop location in a label beside two buttons that change or reset it.
 * The row keeps no copy of the path: each click acts on the shared ClaudeControl, then refresh()
 * reads the result back into the label. The label's text in turn feeds sizeHint(), so a new path
 * also changes the width the row asks for.
 */
#include "ui/manage/ClaudeLocationOption.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "core/claude/ClaudeControl.h"
#include "ui/common/ElidedLabel.h"

namespace qv {

ClaudeLocationOption::ClaudeLocationOption(ClaudeControl& claude, QWidget* parent)
    : QWidget(parent),
      claude_(claude),
      label_(new ElidedLabel(this)),
      change_(new QPushButton(QStringLiteral("Change\u2026"), this)),
      findAgain_(new QPushButton(QStringLiteral("Find Again"), this)) {
    change_->setAccessibleName(QStringLiteral("Change Claude Desktop"));
    change_->setToolTip(QStringLiteral("Choose the Claude Desktop that profiles start"));
    findAgain_->setAccessibleName(QStringLiteral("Find Claude Desktop Again"));
    findAgain_->setToolTip(QStringLiteral("Forget the chosen Claude Desktop and look where it is usually installed"));
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label_, 1);
    row->addWidget(change_);
    row->addWidget(findAgain_);

    connect(change_, &QPushButton::clicked, this, [this] {
        // The prompt's outcome is not examined; refreshing regardless shows whatever location now
        // holds.
        claude_.promptForAppLocation();
        refresh();
    });
    connect(findAgain_, &QPushButton::clicked, this, [this] {
        claude_.forgetAppLocation();
        refresh();
    });
    // Without this first call the label would stay blank until a button is clicked.
    refresh();
}

QSize ClaudeLocationOption::sizeHint() const {
    const int spacing = layout()->spacing();
    // Rounded up: a width rounded down would cut the line's last character.
    const int text = static_cast<int>(std::ceil(QFontMetricsF(label_->font()).horizontalAdvance(label_->text())));
    const QMargins margins = label_->contentsMargins();
    // The cap covers text and margins but not the buttons: 700 pixels of text with no margins
    // counts as 640, while 300 stays 300.
    const int line = std::min(text + margins.left() + margins.right(), widestLine);
    const int width = line + spacing + change_->sizeHint().width() + spacing + findAgain_->sizeHint().width();
    return {width, QWidget::sizeHint().height()};
}

// The text must be set before updateGeometry(), since sizeHint() measures it.
void ClaudeLocationOption::refresh() {
    const QString where =
        claude_.isInstalled() ? QString::fromStdString(claude_.appPath()) : QStringLiteral("not found");
    label_->setText(QStringLiteral("Claude Desktop: ") + where);
    label_->setAccessibleName(label_->text());
    label_->setToolTip(label_->text());
    // Another path asks for another width.
    updateGeometry();
}

}  // namespace qv
