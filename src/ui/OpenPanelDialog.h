#pragma once

#include <QFileDialog>

#include "platform/OpenPanel.h"

namespace qv {

// A file dialog set up from open-panel options.
//
// On Linux an application bundle ("Claude.app") is a directory, so a panel for
// applications only chooses directories, and accepts one only when its name ends
// in ".app"; accepting any other folder opens it instead.
class OpenPanelDialog : public QFileDialog {
public:
    explicit OpenPanelDialog(const OpenPanelOptions& options, QWidget* parent = nullptr);

    static bool isApplicationBundle(const QString& path);
    // The chosen path, absent when nothing acceptable was chosen.
    std::optional<std::string> chosenPath() const;

    void accept() override;

private:
    bool applicationsOnly_;
};

}  // namespace qv
