#include "ui/dialogs/OpenPanelDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QGridLayout>
#include <QLabel>
#include <vector>

namespace qv {

namespace {

QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// Under the first filter only folders and what may be Claude Desktop show; under "All
// Files" everything does. Name patterns cannot say "executable", hence a model.
class ApplicationsFilter : public QSortFilterProxyModel {
public:
    explicit ApplicationsFilter(QFileDialog* dialog) : QSortFilterProxyModel(dialog), dialog_(dialog) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (dialog_->selectedNameFilter() != OpenPanelDialog::applicationsFilter()) return true;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QString path = files->filePath(files->index(row, 0, parent));
        return QFileInfo(path).isDir() || OpenPanelDialog::isApplication(path);
    }

private:
    QFileDialog* dialog_;
};

}  // namespace

QString OpenPanelDialog::applicationsFilter() { return QStringLiteral("Programs, AppImages and desktop entries (*)"); }

OpenPanelDialog::OpenPanelDialog(const OpenPanelOptions& options, QWidget* parent)
    : QFileDialog(parent), applicationsOnly_(options.applicationsOnly) {
    // Qt's own dialog: only it can hold the message, and only it lets the rules below decide.
    setOption(QFileDialog::DontUseNativeDialog, true);
    if (applicationsOnly_) {
        // Files and folders both show: a program is a file, a bundle a folder.
        setFileMode(QFileDialog::ExistingFile);
        auto* filter = new ApplicationsFilter(this);
        setProxyModel(filter);
        setNameFilters({applicationsFilter(), QStringLiteral("All Files (*)")});
        selectNameFilter(applicationsFilter());
        connect(this, &QFileDialog::filterSelected, filter, [filter] { filter->invalidate(); });
    } else if (options.canChooseDirectories) {
        // Qt chooses either files or directories; a directory-choosing panel chooses directories.
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, !options.canChooseFiles);
    } else {
        setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    setAcceptMode(QFileDialog::AcceptOpen);
    if (!options.prompt.empty()) {
        setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
        setWindowTitle(QString::fromStdString(options.prompt));
    }
    if (!options.message.empty()) showMessage(QString::fromStdString(options.message));
    if (!options.initialDirectory.empty()) setDirectory(QString::fromStdString(options.initialDirectory));
}

void OpenPanelDialog::showMessage(const QString& message) {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) return;
    // Every row of Qt's dialog moves down one, so that the message heads it.
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed p{nullptr, 0, 0, 0, 0};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed.push_back(p);
    }
    for (const Placed& p : placed) grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
    auto* label = new QLabel(message, this);
    label->setObjectName(QStringLiteral("openPanelMessage"));
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, grid->columnCount());
}

bool OpenPanelDialog::isApplicationBundle(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && QDir::cleanPath(path).endsWith(QStringLiteral(".app"));
}

bool OpenPanelDialog::isApplication(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return isApplicationBundle(path);
    if (!info.isFile()) return false;
    const QString name = info.fileName().toLower();
    // An AppImage just downloaded may lack its executable bit; its name tells.
    return name.endsWith(QStringLiteral(".desktop")) || name.endsWith(QStringLiteral(".appimage")) ||
           info.isExecutable();
}

std::optional<std::string> OpenPanelDialog::chosenPath() const {
    if (applicationsOnly_) return chosenApplication_;
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return cleanAbsolute(files.front()).toStdString();
}

void OpenPanelDialog::accept() {
    if (!applicationsOnly_) {
        QFileDialog::accept();
        return;
    }
    const QStringList files = selectedFiles();
    if (files.isEmpty()) return;
    const QString path = cleanAbsolute(files.front());
    if (isApplication(path)) {
        chosenApplication_ = path.toStdString();
        // Past Qt's own handling, which would open a bundle folder rather than choose it.
        QDialog::accept();
    } else if (QFileInfo(path).isDir()) {
        setDirectory(path);
    }
}

}  // namespace qv
