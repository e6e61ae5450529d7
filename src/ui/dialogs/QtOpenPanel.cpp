/*
 * Gets a path from the queue of prepared answers or from a file dialog, run either in a nested
 * loop or as a sheet with a completion. Both ways try the queue first and report cancelling as an
 * absent path.
 */
#include "ui/dialogs/QtOpenPanel.h"

#include <QCoreApplication>
#include <QTimer>

#include "ui/dialogs/OpenPanelDialog.h"

namespace qv {

// The return value tells whether an answer was queued at all, since the answer itself may be
// absent to stand for Cancel.
bool QtOpenPanel::takeNextAnswer(const OpenPanelOptions& options, std::optional<std::string>& answer) {
    if (nextAnswers_.empty()) return false;
    answer = std::move(nextAnswers_.front());
    nextAnswers_.pop_front();
    answered_.push_back(options);
    return true;
}

std::optional<std::string> QtOpenPanel::runModal(const OpenPanelOptions& options) {
    std::optional<std::string> answer;
    if (takeNextAnswer(options, answer)) return answer;
    OpenPanelDialog dialog(options);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosenPath();
}

void QtOpenPanel::beginSheet(const OpenPanelOptions& options, QWidget* window,
                             std::function<void(std::optional<std::string>)> completion) {
    std::optional<std::string> answer;
    if (takeNextAnswer(options, answer)) {
        // A sheet answers later, never inside the call that shows it.
        QTimer::singleShot(0, QCoreApplication::instance(), [answer, completion = std::move(completion)] {
            if (completion) completion(answer);
        });
        return;
    }
    auto* dialog = new OpenPanelDialog(options, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The finished signal comes for accepting and cancelling alike, so the completion runs in both
    // cases and the result code decides whether a path is read.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         if (completion)
                             completion(result == QDialog::Accepted ? dialog->chosenPath() : std::nullopt);
                     });
    dialog->open();
}

}  // namespace qv
