#include "ui/manage/SettingsViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qv {

SettingsViewController::SettingsViewController(SettingsPorts ports, QWidget* parent)
    : QWidget(parent),
      actions_(ports),
      autoUpdateCheckbox_(new QCheckBox(QString::fromUtf8(SettingsActions::autoUpdateTitle), this)),
      launchAtLoginCheckbox_(new QCheckBox(QString::fromUtf8(SettingsActions::launchAtLoginTitle), this)),
      checkNowButton_(new QPushButton(QString::fromUtf8(SettingsActions::checkNowTitle), this)),
      tagStyleLabel_(new QLabel(QString::fromUtf8(SettingsActions::tagStyleLabel), this)),
      tagStylePopUp_(new QComboBox(this)),
      desktopNote_(new QLabel(this)) {
    setAccessibleName(QStringLiteral("Settings"));
    // Every control is named for assistive technology by the text it shows.
    autoUpdateCheckbox_->setAccessibleName(autoUpdateCheckbox_->text());
    launchAtLoginCheckbox_->setAccessibleName(launchAtLoginCheckbox_->text());
    checkNowButton_->setAccessibleName(checkNowButton_->text());
    tagStyleLabel_->setAccessibleName(tagStyleLabel_->text());
    tagStylePopUp_->setAccessibleName(QStringLiteral("Window tag"));
    tagStyleLabel_->setBuddy(tagStylePopUp_);

    for (const char* title : SettingsActions::tagStyleTitles) tagStylePopUp_->addItem(QString::fromUtf8(title));
    tagStylePopUp_->setCurrentIndex(actions_.initialTagStyleIndex());
    launchAtLoginCheckbox_->setChecked(actions_.launchAtLoginEnabled());
    autoUpdateCheckbox_->setChecked(actions_.automaticCheckEnabled());

    // activated, not currentIndexChanged: every choice counts, also of the item already chosen.
    connect(tagStylePopUp_, &QComboBox::activated, this, [this](int index) { actions_.changeTagStyle(index); });
    // toggled, not clicked: assistive technology toggles a box without a click. The states were
    // set above, before these connections, so showing them stores nothing; a box put back to the
    // real state after a refused change is silenced, so that putting it back is no change itself.
    connect(launchAtLoginCheckbox_, &QCheckBox::toggled, this, [this](bool on) {
        actions_.toggleLaunchAtLogin(on, [this](bool state) {
            const QSignalBlocker silenced(launchAtLoginCheckbox_);
            launchAtLoginCheckbox_->setChecked(state);
        });
    });
    actions_.setOnOverlayStyleChanged([this] { Q_EMIT overlayStyleChanged(); });
    connect(autoUpdateCheckbox_, &QCheckBox::toggled, this, [this](bool on) { actions_.toggleAutoUpdate(on); });
    connect(checkNowButton_, &QPushButton::clicked, this, [this] {
        // The check may end after the tab is gone.
        actions_.checkNow([tab = QPointer<SettingsViewController>(this)](bool checking) {
            if (tab) tab->showChecking(checking);
        });
    });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rowSpacing);
    row->addWidget(tagStyleLabel_);
    row->addWidget(tagStylePopUp_);

    // The column's width is its widest row; its height the rows' fitting height.
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(inset, inset, inset, inset);
    stack_->setSpacing(spacing);
    stack_->addWidget(launchAtLoginCheckbox_, 0, Qt::AlignLeading);
    stack_->addLayout(row);
    desktopNote_->setTextFormat(Qt::PlainText);
    desktopNote_->setWordWrap(true);
    desktopNote_->setAccessibleName(QStringLiteral("Window features on this desktop"));
    desktopNote_->hide();
    stack_->addWidget(desktopNote_);
    stack_->addWidget(autoUpdateCheckbox_, 0, Qt::AlignLeading);
    stack_->addWidget(checkNowButton_, 0, Qt::AlignLeading);
    row->setAlignment(Qt::AlignLeading);
}

void SettingsViewController::showChecking(bool checking) {
    checkNowButton_->setText(
        QString::fromUtf8(checking ? SettingsActions::checkingTitle : SettingsActions::checkNowTitle));
    // The accessible name is a copy of the text, so it has to be set again whenever the title
    // changes.
    checkNowButton_->setAccessibleName(checkNowButton_->text());
    checkNowButton_->setEnabled(!checking);
}

void SettingsViewController::addOption(QWidget* option) {
    option->setParent(this);
    // An option that asks for room spans the tab; the others keep to their own width.
    const bool spans = option->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    stack_->addWidget(option, 0, spans ? Qt::Alignment() : Qt::AlignLeading);
}

void SettingsViewController::setDesktopNote(const QString& text) {
    // Skips the relayout when text and visibility already agree with the request. isHidden reports
    // only an explicit hide, so the test also holds while the tab itself is not on screen, where
    // isVisible would be false for a note that is due to show.
    if (text == desktopNote_->text() && desktopNote_->isHidden() == text.isEmpty()) return;
    desktopNote_->setText(text);
    desktopNote_->setAccessibleDescription(text);
    desktopNote_->setVisible(!text.isEmpty());
}

}  // namespace qv
