#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/OpenPanel.h"

class QWidget;

namespace qv {

// The open panel as a file dialog: modal to the application, or as a sheet modal to one window.
//
// Tests queue answers with setNextAnswer(): the panel then takes the next queued
// answer (a path, or absent for Cancel) without being shown.
class QtOpenPanel : public OpenPanel {
public:
    std::optional<std::string> runModal(const OpenPanelOptions& options) override;

    // Shows the panel modal to `window` and returns at once; `completion` receives the
    // chosen path, or absent when cancelled.
    void beginSheet(const OpenPanelOptions& options, QWidget* window,
                    std::function<void(std::optional<std::string>)> completion);

    void setNextAnswer(std::optional<std::string> path) { nextAnswers_.push_back(std::move(path)); }
    std::size_t pendingAnswers() const { return nextAnswers_.size(); }
    // The options of the panels that queued answers have answered, in order.
    const std::vector<OpenPanelOptions>& answeredPanels() const { return answered_; }

private:
    bool takeNextAnswer(const OpenPanelOptions& options, std::optional<std::string>& answer);

    std::deque<std::optional<std::string>> nextAnswers_;
    std::vector<OpenPanelOptions> answered_;
};

}  // namespace qv
