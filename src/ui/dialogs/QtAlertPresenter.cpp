#include "ui/dialogs/QtAlertPresenter.h"

#include <QApplication>
#include <QTimer>

#include "ui/dialogs/AlertBox.h"

namespace qv {

bool QtAlertPresenter::takeNextAnswer(const AlertDescription& alert, AlertAnswer& answer) {
    if (nextAnswers_.empty()) return false;
    answer = std::move(nextAnswers_.front());
    nextAnswers_.pop_front();
    if (answer.checkboxStates.empty())
        for (const auto& box : alert.checkboxes) answer.checkboxStates.push_back(box.checked);
    answered_.push_back(alert);
    return true;
}

AlertAnswer QtAlertPresenter::runModal(const AlertDescription& alert) {
    AlertAnswer answer;
    if (takeNextAnswer(alert, answer)) return answer;
    AlertBox box(alert);
    // An agent has no window of its own: bring the alert to the front.
    box.setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
    return box.answer();
}

void QtAlertPresenter::beginSheet(const AlertDescription& alert, QWidget* window,
                                  std::function<void(AlertAnswer)> completion) {
    AlertAnswer answer;
    if (takeNextAnswer(alert, answer)) {
        // A sheet answers later, never inside the call that shows it.
        QTimer::singleShot(0, QCoreApplication::instance(), [answer, completion = std::move(completion)] {
            if (completion) completion(answer);
        });
        return;
    }
    auto* box = new AlertBox(alert, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [box, completion = std::move(completion)] {
        if (completion) completion(box->answer());
    });
    if (window)
        box->open();  // window-modal
    else
        box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace qv
