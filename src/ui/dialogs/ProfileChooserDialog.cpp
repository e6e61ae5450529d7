/*
 * Lays out a message, a link line, a list of entries and the two buttons, then reports the
 * selected row. List rows are added in the order of the description's entries and not sorted, so a
 * row number serves directly as an index into those entries. Accepting by button and by activating
 * a row end in the same accepted result, which chosen() checks.
 */
#include "ui/dialogs/ProfileChooserDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/ElidedLabel.h"
#include "ui/common/ImagePainter.h"

namespace qv {

ProfileChooserDialog::ProfileChooserDialog(const ChooserDescription& description, QWidget* parent)
    : QDialog(parent), list_(new QListWidget(this)) {
    setWindowTitle(QString::fromStdString(description.title));
    auto* layout = new QVBoxLayout(this);

    auto* message = new QLabel(QString::fromStdString(description.messageText), this);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    // Profile names and links are shown as written, never as markup.
    message->setTextFormat(Qt::PlainText);
    layout->addWidget(message);

    auto* link = new ElidedLabel(this);
    link->setTextFormat(Qt::PlainText);
    link->setText(QString::fromStdString(description.informativeText));
    layout->addWidget(link);

    // A window lightness below 128, the middle of the 0 to 255 range, counts as dark.
    const QColor templateColor = ImagePainter::templateColor(palette().color(QPalette::Window).lightness() < 128);
    // Passing list_ as the parent appends the item and gives the list ownership of it.
    for (const auto& entry : description.entries)
        new QListWidgetItem(ImagePainter::icon(entry.dot, templateColor), QString::fromStdString(entry.name), list_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    if (list_->count() > 0) list_->setCurrentRow(0);
    // A few rows: as tall as they are, no taller.
    const int rows = std::max(1, list_->count());
    // The first row's height stands for each row: three rows of 20 with a frame of 1 give 60 + 2 +
    // 4 = 66 pixels.
    list_->setFixedHeight(list_->sizeHintForRow(0) * rows + 2 * list_->frameWidth() + 4);
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemActivated, this, [this] { accept(); });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* accept = buttons->addButton(QString::fromStdString(description.acceptButton),
                                             QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    accept->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    list_->setFocus();
}

std::optional<std::size_t> ProfileChooserDialog::chosen() const {
    // The first row is selected from the start, so the result must be tested too, or a cancelled
    // dialog would report a choice.
    if (result() != QDialog::Accepted || list_->currentRow() < 0) return std::nullopt;
    return static_cast<std::size_t>(list_->currentRow());
}

}  // namespace qv
