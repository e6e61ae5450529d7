#pragma once

#include <QWidget>

class QPushButton;

namespace qv {

class ClaudeControl;
class ElidedLabel;

// The row of the Settings tab that says which Claude Desktop the agent starts: "Claude
// Desktop: <path>", with "Change…" (the locate dialog) and "Find Again" (forgets the
// remembered choice and looks in the usual places).
class ClaudeLocationOption : public QWidget {
public:
    explicit ClaudeLocationOption(ClaudeControl& claude, QWidget* parent = nullptr);

    // Room for the whole line up to `widestLine`; a longer path is shortened to fit.
    static constexpr int widestLine = 640;
    QSize sizeHint() const override;

    ElidedLabel& pathLabel() const { return *label_; }
    QPushButton& changeButton() const { return *change_; }
    QPushButton& findAgainButton() const { return *findAgain_; }

private:
    void refresh();

    ClaudeControl& claude_;
    ElidedLabel* label_;
    QPushButton* change_;
    QPushButton* findAgain_;
};

}  // namespace qv
