#pragma once

#include <QMessageBox>

#include <vector>

#include "platform/Alert.h"

class QAbstractButton;
class QCheckBox;

namespace qv {

// A message box built from an alert description: the style's icon, the buttons
// in order (the first answers Return, one titled "Cancel" answers Escape) and the
// accessory checkboxes, stacked top to bottom as their frames place them.
class AlertBox : public QMessageBox {
public:
    explicit AlertBox(const AlertDescription& alert, QWidget* parent = nullptr);

    // The answer as it stands: the button pressed and every box's state, in the description's order.
    AlertAnswer answer() const;

    const std::vector<QAbstractButton*>& alertButtons() const { return buttons_; }
    // In the description's order.
    const std::vector<QCheckBox*>& checkboxes() const { return checkboxes_; }

private:
    void addAccessory(const AlertDescription& alert);

    std::vector<QAbstractButton*> buttons_;
    std::vector<QCheckBox*> checkboxes_;
};

}  // namespace qv
