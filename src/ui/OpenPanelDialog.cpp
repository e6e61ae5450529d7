/*
 * Applies open-panel options to a QFileDialog and, when only application bundles are wanted, tests
 * the selection at two points: accept() holds the dialog open until the bundle test passes, and
 * chosenPath() repeats the test when the caller reads the result.
 */
#include "ui/OpenPanelDialog.h"

#include <QDir>
#include <QFileInfo>

namespace qv {

OpenPanelDialog::OpenPanelDialog(const OpenPanelOptions& options, QWidget* parent)
    : QFileDialog(parent), applicationsOnly_(options.applicationsOnly) {
    const bool directories = options.canChooseDirectories || options.applicationsOnly;
    if (directories) {
        // Qt chooses either files or directories; a directory-choosing panel chooses directories.
        setFileMode(QFileDialog::Directory);
        // A panel that may choose both kinds still lists files beside the folders, but Directory
        // mode lets only a folder be picked.
        setOption(QFileDialog::ShowDirsOnly, !options.canChooseFiles || options.applicationsOnly);
    } else {
        setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // Only Qt's own dialog lets the bundle rule decide what is accepted.
    if (applicationsOnly_) setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (!options.message.empty()) setWindowTitle(QString::fromStdString(options.message));
    if (!options.prompt.empty()) setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
    if (!options.initialDirectory.empty()) setDirectory(QString::fromStdString(options.initialDirectory));
}

bool OpenPanelDialog::isApplicationBundle(const QString& path) {
    const QFileInfo info(path);
    // cleanPath drops a trailing slash, so "/opt/Claude.app/" still ends in ".app"; a plain file
    // with that ending fails isDir().
    return info.isDir() && QDir::cleanPath(path).endsWith(QStringLiteral(".app"));
}

std::optional<std::string> OpenPanelDialog::chosenPath() const {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    const QString path = QDir::cleanPath(QFileInfo(files.front()).absoluteFilePath());
    if (applicationsOnly_ && !isApplicationBundle(path)) return std::nullopt;
    return path.toStdString();
}

void OpenPanelDialog::accept() {
    if (applicationsOnly_) {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) return;
        if (!isApplicationBundle(files.front())) {
            // Returning without the base accept() leaves the dialog open, so the user can go on
            // from the folder just entered.
            if (QFileInfo(files.front()).isDir()) setDirectory(files.front());
            return;
        }
    }
    QFileDialog::accept();
}

}  // namespace qv
