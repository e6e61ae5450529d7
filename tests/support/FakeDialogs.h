/*
 * Replaces modal dialogs with scripted answers, so that no call waits for a user. Each runModal()
 * records its request, runs the onShow hook and then takes the next answer from the front of the
 * queue. Because the hook runs first, it can inspect state during the dialog or queue the answer
 * for that very call.
 */
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/Alert.h"
#include "platform/Application.h"
#include "platform/OpenPanel.h"

namespace qv::test {

class FakeOpenPanel : public OpenPanel {
public:
    std::optional<std::string> runModal(const OpenPanelOptions& options) override {
        shown.push_back(options);
        if (onShow) onShow(options);
        // An empty queue counts as cancelling.
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::string>> answers;  // absent = cancelled
    std::vector<OpenPanelOptions> shown;
    std::function<void(const OpenPanelOptions&)> onShow;
};

class FakeAlertPresenter : public AlertPresenter {
public:
    AlertAnswer runModal(const AlertDescription& alert) override {
        shown.push_back(alert);
        if (onShow) onShow(alert);
        if (!answers.empty()) {
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        }
        AlertAnswer answer;  // Return: first button, boxes untouched
        // Keeps the boxes' order: one checked and one unchecked box give true, false.
        for (const auto& box : alert.checkboxes) answer.checkboxStates.push_back(box.checked);
        return answer;
    }
    std::deque<AlertAnswer> answers;
    std::vector<AlertDescription> shown;
    std::function<void(const AlertDescription&)> onShow;
};

// Terminating only counts, so the test process goes on and can check the number.
class FakeApplication : public Application {
public:
    void activateIgnoringOtherApps() override { ++activations; }
    void terminate() override { ++terminations; }

    int activations = 0;
    int terminations = 0;
};

}  // namespace qv::test
