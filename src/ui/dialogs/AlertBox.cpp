/*
 * Builds a message box from an alert description and turns what the user did back into an answer.
 * The constructor sets the icon, the texts and the buttons, then addAccessory() fits any check
 * boxes in above the buttons. buttons_ and checkboxes_ keep the description's order, however the
 * box arranges them on screen, and answer() relies on that to report positions and states.
 */
#include "ui/dialogs/AlertBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QStyle>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

#include "ui/common/Mnemonic.h"

namespace qv {

namespace {

QMessageBox::Icon iconFor(AlertStyle style) {
    switch (style) {
    case AlertStyle::informational:
        return QMessageBox::Information;
    case AlertStyle::critical:
        return QMessageBox::Critical;
    case AlertStyle::warning:
        break;
    }
    return QMessageBox::Warning;
}

// A path in a sentence ("~/Applications") is read as one word: no line is broken after one of
// its slashes. A word joiner after each slash of a word that begins like a path keeps it whole.
QString withPathsKeptWhole(const QString& text) {
    // U+2060 has no width and forbids a line break beside it.
    static const QChar wordJoiner(0x2060);
    QString kept;
    kept.reserve(text.size());
    bool inPath = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool wordStart = i == 0 || text.at(i - 1).isSpace() || text.at(i - 1) == QLatin1Char('(');
        // Decided at the first character of a word and kept until the next space: the slash in
        // "~/Applications" gets a joiner, the one in "and/or" does not. mid() gives an empty
        // string at the end of the text, so a final "~" is no path and nothing is read past the
        // end.
        if (wordStart) inPath = c == QLatin1Char('/') || (c == QLatin1Char('~') && text.mid(i + 1, 1) == QStringLiteral("/"));
        if (c.isSpace()) inPath = false;
        kept.append(c);
        // A slash that ends its word gets no joiner, so "~/bin/" followed by a space has one after
        // its first slash only.
        if (inPath && c == QLatin1Char('/') && i + 1 < text.size() && !text.at(i + 1).isSpace()) kept.append(wordJoiner);
    }
    return kept;
}

}  // namespace

AlertBox::AlertBox(const AlertDescription& alert, QWidget* parent) : QMessageBox(parent) {
    const QIcon own = QApplication::windowIcon();
    if (alert.showsApplicationIcon && !own.isNull()) {
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        setIconPixmap(own.pixmap(side, side));
    } else {
        setIcon(iconFor(alert.style));
    }
    setWindowTitle(QStringLiteral("quillvesper"));
    setText(QString::fromStdString(alert.messageText));
    // Left to itself, Qt guesses the format, and a text containing something like "<b>" could be
    // read as markup.
    setTextFormat(Qt::PlainText);
    if (!alert.informativeText.empty()) {
        const QString informative = QString::fromStdString(alert.informativeText);
        // Must come before the lookup below, because Qt makes the informative label when this text
        // is set. The label is found by Qt's internal object name; if that is not found, only the
        // accessible name is left out.
        setInformativeText(withPathsKeptWhole(informative));
        // What is read out is the text as written, without the joiners.
        if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setAccessibleName(informative);
    }

    std::vector<std::string> titles = alert.buttons;
    // Guarantees at least one button, which the front() call for the default button depends on.
    if (titles.empty()) titles.push_back("OK");
    QPushButton* escape = nullptr;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const QString title = QString::fromStdString(titles[i]);
        ButtonRole role = ActionRole;
        // The title is tested before the position, so a "Cancel" in first place is still the
        // rejecting button. With "Delete" and "Cancel" and a destructive action, the roles are
        // DestructiveRole and RejectRole.
        if (title == QStringLiteral("Cancel"))
            role = RejectRole;
        else if (i == 0)
            role = alert.hasDestructiveAction ? DestructiveRole : AcceptRole;
        QPushButton* button = addButton(withoutMnemonics(title), role);
        button->setAccessibleName(title);
        if (role == RejectRole && !escape) escape = button;
        // Qt may arrange buttons by role and platform, so the description's order is recorded here
        // for answer().
        buttons_.push_back(button);
    }
    // The cast holds because each entry came from addButton() with a title, which makes a
    // QPushButton.
    setDefaultButton(static_cast<QPushButton*>(buttons_.front()));
    // Without a "Cancel", Escape answers only a single button (as the platform does).
    if (escape)
        setEscapeButton(escape);
    else if (buttons_.size() == 1)
        setEscapeButton(buttons_.front());

    // Comes after the texts and buttons, since it reads the button box's place in the finished
    // grid.
    addAccessory(alert);
}

void AlertBox::addAccessory(const AlertDescription& alert) {
    if (alert.checkboxes.empty()) return;

    auto* accessory = new QWidget(this);
    auto* column = new QVBoxLayout(accessory);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (alert.accessorySize.width > 0)
        accessory->setMinimumWidth(static_cast<int>(alert.accessorySize.width));

    // Sized beforehand because the loop below fills the entries in display order, not from first
    // to last.
    checkboxes_.resize(alert.checkboxes.size());
    // Frames have a bottom-left origin: the highest box comes first.
    std::vector<std::size_t> order(alert.checkboxes.size());
    std::iota(order.begin(), order.end(), 0);
    // Boxes with y of 0, 24 and 48 are shown in the order 2, 1, 0, while checkboxes_[0] remains
    // the lowest one. The stable sort keeps boxes of equal height in the description's order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return alert.checkboxes[a].frame.origin.y > alert.checkboxes[b].frame.origin.y;
    });
    for (std::size_t index : order) {
        const AlertCheckbox& description = alert.checkboxes[index];
        const QString title = QString::fromStdString(description.title);
        auto* box = new QCheckBox(withoutMnemonics(title), accessory);
        box->setChecked(description.checked);
        box->setAccessibleName(title);
        if (description.frame.size.height > 0)
            box->setMinimumHeight(static_cast<int>(description.frame.size.height));
        column->addWidget(box);
        checkboxes_[index] = box;
    }

    // Put the boxes between the texts and the buttons.
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* buttonBox = findChild<QDialogButtonBox*>();
    const int buttonIndex = grid && buttonBox ? grid->indexOf(buttonBox) : -1;
    // Without a grid holding the button box there is no row to insert at, so the boxes go at the
    // end of whatever layout there is.
    if (buttonIndex < 0) {
        layout()->addWidget(accessory);
        return;
    }
    int row = 0, columnAt = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(buttonIndex, &row, &columnAt, &rowSpan, &columnSpan);
    // This takes the button box out of the layout but does not delete it. If it was in row 2, the
    // check boxes get row 2 and it returns in row 3.
    grid->removeWidget(buttonBox);
    // Column 0 holds the icon when there are more columns, so the boxes start at column 1, in line
    // with the texts, and span the rest.
    const int textColumn = grid->columnCount() > 1 ? 1 : 0;
    grid->addWidget(accessory, row, textColumn, 1, grid->columnCount() - textColumn);
    grid->addWidget(buttonBox, row + 1, columnAt, rowSpan, columnSpan);
}

AlertAnswer AlertBox::answer() const {
    AlertAnswer result;
    // With two buttons the second gives firstButtonResponse + 1. If none was clicked, find()
    // returns the end and the response is firstButtonResponse + 2, which matches neither.
    const auto clicked = std::find(buttons_.begin(), buttons_.end(), clickedButton());
    // Closed without a button: no button's answer.
    result.response = firstButtonResponse + static_cast<int>(clicked - buttons_.begin());
    for (const QCheckBox* box : checkboxes_) result.checkboxStates.push_back(box->isChecked());
    return result;
}

}  // namespace qv
