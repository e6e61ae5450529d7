#pragma once

#include <QWidget>

#include <string>

class QLabel;

namespace qv {

// The About tab: the application's icon, a tagline, what the agent does, where its source is
// published and the running version. No controls.
class AboutViewController : public QWidget {
public:
    static constexpr int iconEdge = 96;
    static constexpr int textWidth = 340;
    static constexpr int inset = 20;
    static constexpr int spacing = 10;

    static constexpr const char* tagline = "Every Claude Desktop profile, side by side.";
    static constexpr const char* description =
        "quillvesper runs multiple Claude Desktop profiles side by side, each paired with its own isolated "
        "Claude Code config.";

    AboutViewController(const std::string& displayVersion, const std::string& sourceURL, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    QLabel& iconView() const { return *icon_; }
    QLabel& taglineLabel() const { return *tagline_; }
    QLabel& descriptionLabel() const { return *description_; }
    QLabel& sourceLabel() const { return *source_; }
    QLabel& versionLabel() const { return *version_; }

    // The application's icon, or when it has none the agent's own drawn icon.
    static QPixmap applicationIcon(const QPalette& palette);

private:
    QLabel* icon_;
    QLabel* tagline_;
    QLabel* description_;
    QLabel* source_;
    QLabel* version_;
};

}  // namespace qv
