#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace qv {

class LinkHandlerRegistration;

// The row of the Settings tab for "Send Claude links to the profile that asked": a
// checkbox showing the option's state and a line saying what it does. A change the
// desktop does not take is undone on the box and said under it.
class LinkHandlerOption : public QWidget {
public:
    explicit LinkHandlerOption(LinkHandlerRegistration& registration, QWidget* parent = nullptr);

    QCheckBox& checkBox() const { return *checkBox_; }
    // Empty unless the last change failed.
    QString errorText() const;

private:
    void apply(bool enabled);

    LinkHandlerRegistration& registration_;
    QCheckBox* checkBox_;
    QLabel* error_;
};

}  // namespace qv
