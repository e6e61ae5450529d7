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
    // answer. Without a window the alert stands alone and blocks nothing.
    void beginSheet(const AlertDescription& alert, QWidget* window,
                    std::function<void(AlertAnswer)> completion);

    // The next alert is answered with this instead of being shown. Without checkbox
    // states the boxes keep their initial states.
    void setNextAnswer(AlertAnswer answer) { nextAnswers_.push_back(std::move(answer)); }
    std::size_t pendingAnswers() const { return nextAnswers_.size(); }
    // The alerts that queued answers have answered, in order.
    const std::vector<AlertDescription>& answeredAlerts() const { return answered_; }

private:
    bool takeNextAnswer(const AlertDescription& alert, AlertAnswer& answer);

    std::deque<AlertAnswer> nextAnswers_;
    std::vector<AlertDescription> answered_;
};

}  // namespace qv
