#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/Alert.h"

class QWidget;

namespace qv {

// Alerts as message boxes: modal to the application, or as a sheet modal to one window.
//
// Tests queue answers with setNextAnswer(): an alert then takes the next queued
// answer without being shown, so no test ever blocks on a dialog.
class QtAlertPresenter : public AlertPresenter {
public:
    AlertAnswer runModal(const AlertDescription& alert) override;

    // Shows the alert modal to `window` and returns at once; `completion` receives the
    // answer. Without a window the alert stands alone and blocks nothing; such alerts show
    // one at a time, never over a modal alert, and wait while they are held.
    void beginSheet(const AlertDescription& alert, QWidget* window,
                    std::function<void(AlertAnswer)> completion);

    // While held (for example during start-up, until its questions are answered), alerts
    // begun without a window wait; released, they show in the order they were begun.
    void holdStandaloneAlerts();
    void releaseStandaloneAlerts();
    bool isStandaloneAlertShowing() const { return standaloneShowing_; }

    // The next alert is answered with this instead of being shown. Without checkbox
    // states the boxes keep their initial states.
    void setNextAnswer(AlertAnswer answer) { nextAnswers_.push_back(std::move(answer)); }
    std::size_t pendingAnswers() const { return nextAnswers_.size(); }
    // The alerts that queued answers have answered, in order.
    const std::vector<AlertDescription>& answeredAlerts() const { return answered_; }

private:
    struct Waiting {
        AlertDescription alert;
        std::function<void(AlertAnswer)> completion;
    };

    bool takeNextAnswer(const AlertDescription& alert, AlertAnswer& answer);
    void showStandalone(const AlertDescription& alert, std::function<void(AlertAnswer)> completion);
    void showNextWaiting();

    int holds_ = 0;
    int modalDepth_ = 0;
    bool standaloneShowing_ = false;
    std::deque<Waiting> waiting_;
    std::deque<AlertAnswer> nextAnswers_;
    std::vector<AlertDescription> answered_;
};

}  // namespace qv
