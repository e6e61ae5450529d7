/*
 * Answers alerts from a queue if one is waiting there, and otherwise shows them as boxes.
 * Windowless alerts pass through a gate made of the hold count, the modal depth and the showing
 * flag; those that cannot show are queued. Whatever may open the gate, be it a release, the end of
 * a modal alert or a closed standalone box, calls showNextWaiting(), which rechecks all three.
 */
#include "ui/dialogs/QtAlertPresenter.h"

#include <QApplication>
#include <QTimer>

#include "ui/dialogs/AlertBox.h"

namespace qv {

bool QtAlertPresenter::takeNextAnswer(const AlertDescription& alert, AlertAnswer& answer) {
    if (nextAnswers_.empty()) return false;
    answer = std::move(nextAnswers_.front());
    nextAnswers_.pop_front();
    // Boxes take the description's initial states, so the answer has one state per checkbox.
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
    // The timer fires once exec() runs its loop, when the box is already shown.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    // A count, because the loop in exec() can lead to another runModal(). When the inner one ends,
    // the depth falls from 2 to 1 and waiting alerts stay queued.
    ++modalDepth_;
    box.exec();
    --modalDepth_;
    showNextWaiting();
    return box.answer();
}

void QtAlertPresenter::holdStandaloneAlerts() { ++holds_; }

void QtAlertPresenter::releaseStandaloneAlerts() {
    // Holds nest: after two holds, one release still leaves alerts waiting. A surplus release does
    // not take the count below zero.
    if (holds_ > 0) --holds_;
    showNextWaiting();
}

void QtAlertPresenter::showNextWaiting() {
    if (holds_ > 0 || modalDepth_ > 0 || standaloneShowing_ || waiting_.empty()) return;
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    showStandalone(next.alert, std::move(next.completion));
}

void QtAlertPresenter::showStandalone(const AlertDescription& alert, std::function<void(AlertAnswer)> completion) {
    standaloneShowing_ = true;
    auto* box = new AlertBox(alert, nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QDialog::finished, box, [this, box, completion = std::move(completion)] {
        standaloneShowing_ = false;
        if (completion) completion(box->answer());
        showNextWaiting();
    });
    box->show();
    box->raise();
    box->activateWindow();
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
    if (!window) {
        if (holds_ > 0 || modalDepth_ > 0 || standaloneShowing_) {
            waiting_.push_back({alert, std::move(completion)});
            return;
        }
        showStandalone(alert, std::move(completion));
        return;
    }
    auto* box = new AlertBox(alert, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Deletion on close is deferred, so the box can still be read here.
    QObject::connect(box, &QDialog::finished, box, [box, completion = std::move(completion)] {
        if (completion) completion(box->answer());
    });
    box->open();  // window-modal
    box->raise();
    box->activateWindow();
}

}  // namespace qv
