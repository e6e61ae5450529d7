/*
 * Builds the profile list with its detail area and add form, and turns clicks, keys and menu
 * choices into calls on the store, the workspace and the removal object. Rows come in through
 * setInfos, which fills the table; a selection change then runs refreshForSelection, which sets
 * the remove button and the two paths. Adding and removing leave the rows alone and end in the
 * changed signal, so the table shows the result once a new list is handed in. The selected row and
 * the row under the context menu are separate states: removal uses the first, the reveal actions
 * the second. Sheets answer later through callbacks, which check that their target still exists.
 */
#include "ui/manage/ProfilesViewController.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/manage/AddProfileForm.h"
#include "core/manage/ProfileListLayout.h"
#include "core/manage/ProfileRemoval.h"
#include "core/manage/ProfileSelection.h"
#include "core/profiles/ProfileColor.h"
#include "platform/Appearance.h"
#include "platform/Workspace.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/ImagePainter.h"
#include "ui/manage/PathField.h"
#include "ui/manage/ProfileRowDelegate.h"
#include "ui/dialogs/QtAlertPresenter.h"
#include "ui/dialogs/QtOpenPanel.h"
#include "ui/common/UiStyle.h"

namespace qv {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Without a parent the layout belongs to nobody until addLayout puts it into another one, which
// then owns it.
QHBoxLayout* row(QWidget* parent = nullptr) {
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ProfileListLayout::rowSpacing);
    return layout;
}

}  // namespace

// The order of the steps counts: the colours need the labels made by the build methods, and
// refreshForSelection needs the remove button and the detail area. That last call is made by hand
// because an empty new table sends no selection signal. The child widgets are plain pointers owned
// by their Qt parents.
ProfilesViewController::ProfilesViewController(ManageWindowPorts ports, QWidget* parent)
    : QWidget(parent),
      ports_(ports),
      removal_(std::make_unique<ProfileRemoval>(ports.store, ports.claude, ports.mainQueue)) {
    setAccessibleName(QStringLiteral("Profiles"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(ProfileListLayout::outerInset, ProfileListLayout::outerInset,
                              ProfileListLayout::outerInset, ProfileListLayout::outerInset);
    outer->setSpacing(ProfileListLayout::outerSpacing);

    buildTable();
    outer->addWidget(tableView_);
    outer->addWidget(buildControlsRow());
    outer->addWidget(buildDetailStack());
    buildAddForm();
    outer->addWidget(addForm_);
    outer->addStretch(1);

    applyColors();
    setTableHeight(ProfileListLayout::tableHeight(0));
    refreshForSelection();
}

// Defined here, where ProfileRemoval is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
ProfilesViewController::~ProfilesViewController() = default;

// --- Building -----------------------------------------------------------------------------------

void ProfilesViewController::buildTable() {
    // One column is enough, since the delegate draws dot, name and status into a single cell.
    tableView_ = new QTableWidget(0, 1, this);
    tableView_->setAccessibleName(QStringLiteral("Profiles"));
    tableView_->horizontalHeader()->hide();
    tableView_->horizontalHeader()->setStretchLastSection(true);
    tableView_->verticalHeader()->hide();
    // Fixed mode takes the row height from the default section size and not from the contents, so
    // it matches the height in the delegate's size hint.
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setMinimumSectionSize(ProfileListLayout::rowHeight);
    tableView_->verticalHeader()->setDefaultSectionSize(ProfileListLayout::rowHeight);
    tableView_->setAlternatingRowColors(true);
    tableView_->setShowGrid(false);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_->setWordWrap(false);
    // The view does not take ownership of a delegate, so the table is made its parent.
    tableView_->setItemDelegate(new ProfileRowDelegate(tableView_));
    // Mouse presses arrive at the viewport while focus events arrive at the table itself, so
    // eventFilter has to be installed on both.
    tableView_->viewport()->installEventFilter(this);
    // Tab leaves the table for the next control, and Ctrl+Tab reaches the tabs; the arrow
    // keys move between rows.
    tableView_->setTabKeyNavigation(false);
    // Delete in the list asks to remove the selected profile, as "−" does.
    auto* removeKey = new QShortcut(QKeySequence::Delete, tableView_, nullptr, nullptr, Qt::WidgetShortcut);
    // The widget scope limits the key to the table's own focus, so Delete in a text field still
    // edits text. The remove button does not exist yet at this point; the lambda reads the member
    // when the key is pressed.
    connect(removeKey, &QShortcut::activated, this, [this] {
        if (removeButton_->isEnabled()) removeSelected();
    });
    // At least the list's own width, and as wide as the window when another tab makes it wider.
    tableView_->setMinimumWidth(ProfileListLayout::tableWidth);
    // Reached by Tab, the list marks a row as the one the arrow keys move from.
    tableView_->installEventFilter(this);
    connect(tableView_, &QTableWidget::itemSelectionChanged, this,
            &ProfilesViewController::refreshForSelection);

    tableMenu_ = new QMenu(this);
    revealCodeItem_ = tableMenu_->addAction(QStringLiteral("Reveal Code Folder"));
    revealAppItem_ = tableMenu_->addAction(QStringLiteral("Reveal Desktop Folder"));
    connect(revealCodeItem_, &QAction::triggered, this, &ProfilesViewController::revealCodeDir);
    connect(revealAppItem_, &QAction::triggered, this, &ProfilesViewController::revealAppDir);
    tableView_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // The signal gives the position in the viewport.
        openTableMenu(position);
    });
}

QWidget* ProfilesViewController::buildControlsRow() {
    auto* controls = new QWidget(this);
    auto* layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Makes one button of the control. The visible text is a bare symbol, so the name is also
    // given as tooltip and accessible name.
    auto segment = [controls](const QString& symbol, const QString& name) {
        auto* button = new QToolButton(controls);
        button->setText(symbol);
        button->setToolTip(name);
        button->setAccessibleName(name);
        button->setFixedWidth(ProfileListLayout::segmentWidth);
        button->setAutoRaise(false);
        // Reachable by Tab like every other control.
        button->setFocusPolicy(Qt::StrongFocus);
        // Return and Enter press the focused segment, as Space does.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* press = new QShortcut(QKeySequence(key), button, nullptr, nullptr, Qt::WidgetShortcut);
            connect(press, &QShortcut::activated, button, [button] {
                if (button->isEnabled()) button->click();
            });
        }
        return button;
    };
    addButton_ = segment(QStringLiteral("+"), QStringLiteral("Add Profile"));
    removeButton_ = segment(QStringLiteral("\u2212"), QStringLiteral("Remove Profile"));
    // Nothing is selected at first; refreshForSelection enables the button later.
    removeButton_->setEnabled(false);
    // The numbers are the segments that addRemoveClicked tells apart: 0 adds, 1 removes.
    connect(addButton_, &QToolButton::clicked, this, [this] { addRemoveClicked(0); });
    connect(removeButton_, &QToolButton::clicked, this, [this] { addRemoveClicked(1); });

    layout->addWidget(addButton_);
    layout->addWidget(removeButton_);
    layout->addStretch(1);
    controls->setMinimumWidth(ProfileListLayout::tableWidth);
    return controls;
}

// The shared fixed width lines up the values in the detail area and the fields in the add form.
// Each label is also recorded in rowLabels_, through which applyColors reaches it; a label made
// elsewhere would miss palette changes.
QLabel* ProfilesViewController::labeled(const QString& text) {
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(ProfileListLayout::rowLabelWidth);
    rowLabels_.push_back(label);
    return label;
}

// Returns the label and hands its copy action back through the reference, so the caller can store
// both. The action is a child of the label and goes away with it.
ElidedLabel* ProfilesViewController::valueLabel(QAction*& copyItem) {
    auto* label = new ElidedLabel(this);
    label->setFont(UiStyle::smallFont(font()));
    copyItem = new QAction(QStringLiteral("Copy Path"), label);
    // The capture copies the pointer itself, not the reference to the caller's member, so the
    // lambda does not depend on that member later.
    connect(copyItem, &QAction::triggered, this, [this, copyItem] { copyDetailPath(*copyItem); });
    label->addAction(copyItem);
    // With this policy Qt builds the context menu from the label's own actions, here the single
    // Copy Path.
    label->setContextMenuPolicy(Qt::ActionsContextMenu);
    return label;
}

QWidget* ProfilesViewController::buildDetailStack() {
    detailStack_ = new QWidget(this);
    auto* column = new QVBoxLayout(detailStack_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ProfileListLayout::detailSpacing);

    detailAppValue_ = valueLabel(detailAppCopyItem_);
    detailCodeValue_ = valueLabel(detailCodeCopyItem_);
    auto* appRow = row();
    appRow->addWidget(labeled(qs(AddProfileForm::appLabel)));
    appRow->addWidget(detailAppValue_, 1);
    auto* codeRow = row();
    codeRow->addWidget(labeled(qs(AddProfileForm::codeLabel)));
    codeRow->addWidget(detailCodeValue_, 1);
    column->addLayout(appRow);
    column->addLayout(codeRow);

    // The area starts hidden and appears when refreshForSelection finds a selected profile.
    detailStack_->setMinimumWidth(ProfileListLayout::tableWidth);
    detailStack_->hide();
    return detailStack_;
}

void ProfilesViewController::buildAddForm() {
    addForm_ = new QWidget(this);
    auto* column = new QVBoxLayout(addForm_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ProfileListLayout::addFormSpacing);

    auto* separator = new QFrame(addForm_);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    nameField_ = new QLineEdit(addForm_);
    nameField_->setPlaceholderText(qs(AddProfileForm::namePlaceholder));
    nameField_->setAccessibleName(qs(AddProfileForm::namePlaceholder));
    // textEdited fires for the user's edits but not for clear() or setText(), so toggleAddForm can
    // empty the name without the placeholders being rebuilt.
    connect(nameField_, &QLineEdit::textEdited, this, &ProfilesViewController::nameEdited);

    // Builds one label, field and button row, and stores the field and the button in the members
    // passed by reference. Both directory rows come from here, so they stay alike.
    auto directoryRow = [this](std::string_view label, QLineEdit*& field, QPushButton*& choose,
                               const std::string& placeholder) {
        auto* layout = row();
        QLabel* title = labeled(qs(label));
        field = new PathField(addForm_);
        field->setPlaceholderText(QString::fromStdString(placeholder));
        field->setAccessibleName(qs(label));
        // An ignored width hint lets the field take whatever the label and the button leave over.
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        title->setBuddy(field);
        choose = new QPushButton(qs(AddProfileForm::chooseTitle), addForm_);
        choose->setAccessibleName(qs(AddProfileForm::chooseTitle));
        choose->setAutoDefault(false);
        layout->addWidget(title);
        layout->addWidget(field, 1);
        layout->addWidget(choose);
        return layout;
    };
    // Until a name is typed, the placeholders are those for an empty name; nameEdited later
    // replaces them through the same two functions. Qt's default tab order follows creation, so
    // making the code row first puts its field ahead of the app field.
    auto* codeRow = directoryRow(AddProfileForm::codeLabel, codeField_, chooseCodeButton_,
                                 AddProfileForm::codePlaceholder(""));
    auto* appRow = directoryRow(AddProfileForm::appLabel, appField_, chooseAppButton_,
                                AddProfileForm::appPlaceholder(""));
    chooseCodeButton_->setAccessibleDescription(QStringLiteral("Choose the Claude Code directory"));
    chooseAppButton_->setAccessibleDescription(QStringLiteral("Choose the Claude Desktop directory"));
    connect(chooseCodeButton_, &QPushButton::clicked, this, &ProfilesViewController::chooseCodeDir);
    connect(chooseAppButton_, &QPushButton::clicked, this, &ProfilesViewController::chooseAppDir);

    errorLabel_ = new QLabel(addForm_);
    errorLabel_->setFont(UiStyle::smallFont(font()));
    errorLabel_->setWordWrap(true);
    // Plain text shows the message literally; by default QLabel would render anything that looks
    // like markup as rich text.
    errorLabel_->setTextFormat(Qt::PlainText);

    createButton_ = new QPushButton(qs(AddProfileForm::createTitle), addForm_);
    createButton_->setAccessibleName(createButton_->text());
    createButton_->setDefault(true);
    cancelButton_ = new QPushButton(qs(AddProfileForm::cancelTitle), addForm_);
    cancelButton_->setAccessibleName(cancelButton_->text());
    cancelButton_->setAutoDefault(false);
    connect(createButton_, &QPushButton::clicked, this, &ProfilesViewController::createProfile);
    // The button can be clicked only while the form is open, so toggling closes it.
    connect(cancelButton_, &QPushButton::clicked, this, &ProfilesViewController::toggleAddForm);
    // Return in any field of the form runs "Create", the form's default button.
    for (QLineEdit* field : {nameField_, codeField_, appField_})
        connect(field, &QLineEdit::returnPressed, this, &ProfilesViewController::createProfile);

    auto* buttons = row();
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(createButton_);

    column->addWidget(separator);
    column->addWidget(nameField_);
    column->addLayout(codeRow);
    column->addLayout(appRow);
    column->addWidget(errorLabel_);
    column->addLayout(buttons);

    addForm_->setMinimumWidth(ProfileListLayout::tableWidth);
    addForm_->hide();
}

// Derives the label colours from the current palette, so they have to be set again whenever it
// changes. The flag is up during the work so that a palette event reaching this widget meanwhile
// does not make changeEvent start a second pass.
void ProfilesViewController::applyColors() {
    applyingColors_ = true;
    const QPalette current = palette();
    const QColor secondary = UiStyle::secondaryTextColor(current);
    for (QLabel* label : rowLabels_) UiStyle::setTextColor(*label, secondary);
    UiStyle::setTextColor(*detailAppValue_, secondary);
    UiStyle::setTextColor(*detailCodeValue_, secondary);
    UiStyle::setTextColor(*errorLabel_, UiStyle::errorTextColor(current));
    applyingColors_ = false;
}

bool ProfilesViewController::eventFilter(QObject* watched, QEvent* event) {
    // A press below the last row clears the selection: Qt 6.8's single-selection view keeps it.
    if (watched == tableView_->viewport() && event->type() == QEvent::MouseButtonPress &&
        !tableView_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid())
        tableView_->clearSelection();
    // The list forgets its current row at every reload; without one it would draw no focus.
    if (watched == tableView_ && event->type() == QEvent::FocusIn && !tableView_->currentIndex().isValid() &&
        tableView_->rowCount() > 0) {
        // With no selection, selectedRow gives -1 and the first row is taken; with row 2 selected,
        // row 2 becomes current. NoUpdate moves just the current row, so gaining the focus selects
        // nothing.
        const int row = std::max(selectedRow(), 0);
        tableView_->selectionModel()->setCurrentIndex(tableView_->model()->index(row, 0),
                                                      QItemSelectionModel::NoUpdate);
    }
    // Neither case above consumes the event, so the table still handles the press or the focus
    // change itself.
    return QWidget::eventFilter(watched, event);
}

void ProfilesViewController::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && !applyingColors_) applyColors();
    QWidget::changeEvent(event);
}

// --- The list -----------------------------------------------------------------------------------

void ProfilesViewController::setInfos(std::vector<ProfileInfo> infos) {
    // The new list has to be in place before the reload: clearing the selection there calls
    // refreshForSelection, which reads infos_.
    infos_ = std::move(infos);
    reloadRows();
}

void ProfilesViewController::reloadRows() {
    // Read once per reload; the dots keep the colours worked out here until the next one.
    const bool dark = ports_.appearance.isDark();
    const int count = static_cast<int>(infos_.size());
    // Rows that remain keep their selection; a selected row beyond the new end leaves
    // nothing selected. (Left alone, the view would select a neighbour of a removed
    // current row.)
    tableView_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    // Selection goes by row number. With row 2 selected and two profiles left, 2 >= 2 clears it,
    // which also hides the detail area; with row 1 selected it stays.
    if (selectedRow() >= count) tableView_->clearSelection();
    tableView_->setRowCount(count);
    for (int i = 0; i < count; ++i) {
        const ProfileInfo& info = infos_[static_cast<std::size_t>(i)];
        QTableWidgetItem* item = tableView_->item(i, 0);
        // Items from an earlier load are reused and given new data; just the rows added since then
        // need a new item, which the table owns after setItem.
        if (!item) {
            item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            tableView_->setItem(i, 0, item);
        }
        const QString name = QString::fromStdString(info.profile.name);
        const QString status = info.running ? QStringLiteral("Running") : QStringLiteral("Stopped");
        const ImageDescription dot = ProfileColor::dotImage(info.profile.name, !info.running, dark);
        item->setData(Qt::DisplayRole, name);
        item->setData(ProfileRowDelegate::statusRole, status);
        item->setData(ProfileRowDelegate::dotColorRole, ImagePainter::toQColor(dot.color));
        // The display text holds the name alone, so a screen reader gets the status through this
        // role.
        item->setData(Qt::AccessibleTextRole, name + QStringLiteral("  ") + status);
    }
    tableView_->viewport()->update();
}

// A fixed height keeps the layout from stretching or squeezing the table; rows that do not fit are
// reached with the scroll bar.
void ProfilesViewController::setTableHeight(int height) { tableView_->setFixedHeight(height); }

// Gives -1 when nothing is selected. Single selection allows one row at most, so the first entry
// is the whole answer.
int ProfilesViewController::selectedRow() const {
    const QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Runs on every selection change and can also be called directly. A row of -1 goes to forRow like
// any other, and its result decides both the remove button and whether the details are shown.
void ProfilesViewController::refreshForSelection() {
    const ProfileSelection selection = ProfileSelection::forRow(infos_, selectedRow());
    removeButton_->setEnabled(selection.removeEnabled);
    if (!selection.selected) {
        detailStack_->hide();
        return;
    }
    const QString appDir = QString::fromStdString(selection.selected->profile.appDir);
    const QString codeDir = QString::fromStdString(selection.selected->profile.codeDir);
    detailAppValue_->setText(appDir);
    detailAppValue_->setToolTip(appDir);
    // The action carries the path itself, so copying does not depend on how the label displays it.
    detailAppCopyItem_->setData(appDir);
    detailCodeValue_->setText(codeDir);
    detailCodeValue_->setToolTip(codeDir);
    detailCodeCopyItem_->setData(codeDir);
    detailStack_->show();
}

void ProfilesViewController::copyDetailPath(const QAction& item) {
    // Until a profile has been selected the action holds no string; stopping here keeps the
    // clipboard's present contents from being replaced by empty text.
    if (item.data().typeId() != QMetaType::QString) return;
    QGuiApplication::clipboard()->setText(item.data().toString(), QClipboard::Clipboard);
}

void ProfilesViewController::openTableMenu(const QPoint& position) {
    // popup() returns at once, so the row is kept in a member for the action that may follow.
    // Below the last row rowAt gives -1; the menu still opens, but the reveal actions then do
    // nothing.
    clickedRow_ = tableView_->rowAt(position.y());
    tableMenu_->popup(tableView_->viewport()->mapToGlobal(position));
}

void ProfilesViewController::revealCodeDir() {
    // The list can be replaced while the menu is open, so the row is checked against the current
    // one: row 3 clicked with three profiles left is out of range, and nothing is opened.
    if (clickedRow_ < 0 || static_cast<std::size_t>(clickedRow_) >= infos_.size()) return;
    ports_.workspace.revealFolder(infos_[static_cast<std::size_t>(clickedRow_)].profile.codeDir);
}

void ProfilesViewController::revealAppDir() {
    if (clickedRow_ < 0 || static_cast<std::size_t>(clickedRow_) >= infos_.size()) return;
    ports_.workspace.revealFolder(infos_[static_cast<std::size_t>(clickedRow_)].profile.appDir);
}

// --- Adding and removing ------------------------------------------------------------------------

void ProfilesViewController::addRemoveClicked(int segment) {
    // Any other segment number is ignored.
    if (segment == 0)
        toggleAddForm();
    else if (segment == 1)
        removeSelected();
}

void ProfilesViewController::toggleAddForm() {
    // isHidden() tells whether the form itself was hidden, whereas isVisible() would also be false
    // when just the window or the tab is not showing.
    const bool show = addForm_->isHidden();
    addForm_->setVisible(show);
    // Closing leaves the fields as they are; they are emptied at the next opening, together with
    // any old error.
    if (!show) return;
    // The placeholders keep what the name last made of them.
    nameField_->clear();
    codeField_->clear();
    appField_->clear();
    errorLabel_->clear();
    nameField_->setFocus(Qt::OtherFocusReason);
}

bool ProfilesViewController::cancelAddForm() {
    if (addForm_->isHidden()) return false;
    toggleAddForm();
    // The focus may have been in a field that has just disappeared, so it goes to the button that
    // opens the form.
    addButton_->setFocus(Qt::OtherFocusReason);
    return true;
}

// Keeps both directory placeholders in step with the name at each edit. Text already entered in
// those fields is left alone.
void ProfilesViewController::nameEdited(const QString& text) {
    const std::string name = text.toStdString();
    codeField_->setPlaceholderText(QString::fromStdString(AddProfileForm::codePlaceholder(name)));
    appField_->setPlaceholderText(QString::fromStdString(AddProfileForm::appPlaceholder(name)));
}

void ProfilesViewController::chooseCodeDir() { choose(*codeField_); }
void ProfilesViewController::chooseAppDir() { choose(*appField_); }

// Shared by both Choose buttons. The answer comes through a callback after this method has
// returned, so the field is held by a QPointer, which turns null if the field is destroyed first.
// Without a chosen path the field keeps its text.
void ProfilesViewController::choose(QLineEdit& field) {
    OpenPanelOptions options;
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    ports_.openPanel.beginSheet(options, window(), [target = QPointer<QLineEdit>(&field)](auto path) {
        if (path && target) target->setText(QString::fromStdString(*path));
    });
}

void ProfilesViewController::createProfile() {
    const auto request = AddProfileForm::request(
        nameField_->text().toStdString(), codeField_->text().toStdString(), appField_->text().toStdString());
    // A returned message means failure: the form stays open with everything typed, so the user can
    // correct it and try again. Without one, the form closes first and then changed asks for the
    // fresh list.
    if (const auto error = AddProfileForm::create(ports_.store, request)) {
        errorLabel_->setText(QString::fromStdString(*error));
        return;
    }
    toggleAddForm();
    Q_EMIT changed();
}

void ProfilesViewController::removeSelected() {
    const ProfileSelection selection = ProfileSelection::forRow(infos_, selectedRow());
    // Checked again here because this method can be called without going through the remove
    // button.
    if (!selection.selected || !ProfileRemoval::canRemove(*selection.selected)) return;
    // A copy: a list update while the sheet is open does not change what is deleted.
    const ProfileInfo info = *selection.selected;
    // Both callbacks may run after this widget is gone, and removal_ goes with it, so each tests
    // the pointer before touching a member.
    QPointer<ProfilesViewController> self(this);
    ports_.alerts.beginSheet(ProfileRemoval::confirmation(info), window(), [self, info](AlertAnswer answer) {
        // Only the first button of the confirmation goes on to remove; any other answer leaves the
        // profile as it is.
        if (!self || answer.response != firstButtonResponse) return;
        // The signal waits for the removal's own callback, so the list is not asked for as soon as
        // the sheet closes.
        self->removal_->remove(info, [self] {
            if (self) Q_EMIT self->changed();
        });
    });
}

}  // namespace qv
