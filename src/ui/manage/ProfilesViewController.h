#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "platform/ProfileInfo.h"
#include "ui/manage/ManageWindowPorts.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace qv {

class ElidedLabel;
class ProfileRemoval;

// The Profiles tab: the profile table, the detail area of the selected profile,
// the add (+) and remove (−) control, and the add form.
//
// It never reads profiles itself: the rows are the list the shell hands it, and
// after a change it only emits `changed`; the fresh list comes back
// through the shell.
class ProfilesViewController : public QWidget {
    Q_OBJECT
public:
    explicit ProfilesViewController(ManageWindowPorts ports, QWidget* parent = nullptr);
    ~ProfilesViewController() override;

    // Replaces the rows and reloads the table; a selected row that still exists stays selected.
    void setInfos(std::vector<ProfileInfo> infos);
    const std::vector<ProfileInfo>& infos() const { return infos_; }
    // Height of the table, frame included.
    void setTableHeight(int height);
    // Makes the detail area and the remove control follow the table's selection.
    void refreshForSelection();

    // The actions behind the controls.
    void addRemoveClicked(int segment);
    void toggleAddForm();
    // Closes the add form as "Cancel" does; false when it was not open.
    bool cancelAddForm();
    void chooseCodeDir();
    void chooseAppDir();
    void createProfile();
    void removeSelected();
    // The table's context menu, opened for the row under the point (in the table's viewport).
    void openTableMenu(const QPoint& position);
    void revealCodeDir();
    void revealAppDir();

    // The parts, as a person sees them.
    QTableWidget& tableView() const { return *tableView_; }
    int selectedRow() const;
    int clickedRow() const { return clickedRow_; }
    QMenu& tableMenu() const { return *tableMenu_; }
    QAction& revealCodeItem() const { return *revealCodeItem_; }
    QAction& revealAppItem() const { return *revealAppItem_; }
    QToolButton& addButton() const { return *addButton_; }
    QToolButton& removeButton() const { return *removeButton_; }
    QWidget& detailStack() const { return *detailStack_; }
    ElidedLabel& detailAppValue() const { return *detailAppValue_; }
    ElidedLabel& detailCodeValue() const { return *detailCodeValue_; }
    QAction& detailAppCopyItem() const { return *detailAppCopyItem_; }
    QAction& detailCodeCopyItem() const { return *detailCodeCopyItem_; }
    QWidget& addForm() const { return *addForm_; }
    QLineEdit& nameField() const { return *nameField_; }
    QLineEdit& codeField() const { return *codeField_; }
    QLineEdit& appField() const { return *appField_; }
    QLabel& errorLabel() const { return *errorLabel_; }
    QPushButton& chooseCodeButton() const { return *chooseCodeButton_; }
    QPushButton& chooseAppButton() const { return *chooseAppButton_; }
    QPushButton& createButton() const { return *createButton_; }
    QPushButton& cancelButton() const { return *cancelButton_; }

Q_SIGNALS:
    // A profile was added or removed; the fresh list is for the shell to hand back.
    void changed();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTable();
    QWidget* buildControlsRow();
    QWidget* buildDetailStack();
    void buildAddForm();
    QLabel* labeled(const QString& text);
    ElidedLabel* valueLabel(QAction*& copyItem);
    void reloadRows();
    void applyColors();
    void copyDetailPath(const QAction& item);
    void choose(QLineEdit& field);
    void nameEdited(const QString& text);

    ManageWindowPorts ports_;
    std::unique_ptr<ProfileRemoval> removal_;
    std::vector<ProfileInfo> infos_;
    int clickedRow_ = -1;

    QTableWidget* tableView_ = nullptr;
    QMenu* tableMenu_ = nullptr;
    QAction* revealCodeItem_ = nullptr;
    QAction* revealAppItem_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    QWidget* detailStack_ = nullptr;
    ElidedLabel* detailAppValue_ = nullptr;
    ElidedLabel* detailCodeValue_ = nullptr;
    QAction* detailAppCopyItem_ = nullptr;
    QAction* detailCodeCopyItem_ = nullptr;
    QWidget* addForm_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    QLineEdit* appField_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QPushButton* chooseCodeButton_ = nullptr;
    QPushButton* chooseAppButton_ = nullptr;
    QPushButton* createButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    std::vector<QLabel*> rowLabels_;
    bool applyingColors_ = false;
};

}  // namespace qv
