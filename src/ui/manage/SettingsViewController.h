#pragma once

#include <QWidget>

#include <functional>

#include "core/manage/SettingsActions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qv {

// The Settings tab: launch at login, the window tags' style, the automatic update check and a
// check on request, top to bottom. Each control acts at once; the states are read once, when the
// tab is built, and afterwards only the controls' own actions change them.
class SettingsViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 20;
    static constexpr int spacing = 14;
    static constexpr int rowSpacing = 8;

    SettingsViewController(SettingsPorts ports, QWidget* parent = nullptr);

    // Puts a further option's row below the others.
    void addOption(QWidget* option);
    // The line under the tag setting that says which window features this desktop cannot give
    // and why; empty hides it.
    void setDesktopNote(const QString& text);

    QCheckBox& autoUpdateCheckbox() const { return *autoUpdateCheckbox_; }
    QCheckBox& launchAtLoginCheckbox() const { return *launchAtLoginCheckbox_; }
    QPushButton& checkNowButton() const { return *checkNowButton_; }
    QLabel& tagStyleLabel() const { return *tagStyleLabel_; }
    QComboBox& tagStylePopUp() const { return *tagStylePopUp_; }
    QLabel& desktopNote() const { return *desktopNote_; }

Q_SIGNALS:
    // The window tags' style was chosen (also when the same style is chosen again).
    void overlayStyleChanged();

private:
    // While a check on request runs, its button reads "Checking…" and cannot be clicked.
    void showChecking(bool checking);

    SettingsActions actions_;
    QCheckBox* autoUpdateCheckbox_;
    QCheckBox* launchAtLoginCheckbox_;
    QPushButton* checkNowButton_;
    QLabel* tagStyleLabel_;
    QComboBox* tagStylePopUp_;
    QLabel* desktopNote_;
    QVBoxLayout* stack_ = nullptr;
};

}  // namespace qv
