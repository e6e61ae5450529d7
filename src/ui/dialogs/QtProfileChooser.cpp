/*
 * Answers a request for a profile from a queue of prepared answers or, when that is empty, from an
 * application-modal dialog.
 */
#include "ui/dialogs/QtProfileChooser.h"

#include <QTimer>

#include "ui/dialogs/ProfileChooserDialog.h"

namespace qv {

std::optional<std::size_t> QtProfileChooser::runModal(const ChooserDescription& description) {
    if (!nextAnswers_.empty()) {
        const auto answer = nextAnswers_.front();
        nextAnswers_.pop_front();
        return answer;
    }
    ProfileChooserDialog dialog(description);
    dialog.setWindowModality(Qt::ApplicationModal);
    // The zero-delay timer fires inside exec()'s event loop, once the dialog is up.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
    dialog.exec();
    return dialog.chosen();
}

}  // namespace qv
