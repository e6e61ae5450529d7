#pragma once

#include <QFileDialog>

#include "platform/OpenPanel.h"

namespace qv {

// A file dialog set up from open-panel options. Its message stands inside the dialog,
// above the files, word-wrapped and whole (a title bar would cut it).
//
// A panel for applications only shows files and folders and accepts what Claude Desktop
// may be installed as on Linux: a program (an executable file), an AppImage, a desktop
// entry (".desktop"), or an application bundle (a folder whose name ends in ".app").
// Accepting any other folder opens it instead; any other file is not accepted. Its first
// filter shows only those and folders; "All Files" shows the rest too.
class OpenPanelDialog : public QFileDialog {
public:
    explicit OpenPanelDialog(const OpenPanelOptions& options, QWidget* parent = nullptr);

    // The first name filter of a panel for applications: what may be Claude Desktop.
    static QString applicationsFilter();
    static bool isApplicationBundle(const QString& path);
    static bool isApplication(const QString& path);
    // The chosen path, absent when nothing acceptable was chosen.
    std::optional<std::string> chosenPath() const;

    void accept() override;

private:
    void showMessage(const QString& message);

    bool applicationsOnly_;
    std::optional<std::string> chosenApplication_;
};

}  // namespace qv
