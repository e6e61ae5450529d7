#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/Screens.h"
#include "platform/WindowList.h"

namespace qv::test {

// The on-screen window list and the screens, as plain data a test sets.
class FakeWindowServer : public WindowList, public Screens {
public:
    std::optional<std::vector<WindowListEntry>> onScreenWindows() override {
        ++windowListReads;
        return windowList;
    }
    std::vector<ScreenInfo> screens() override { return screenList; }
    std::optional<ScreenInfo> mainScreen() override { return main; }
    ObserverToken addChangeObserver(ChangeObserver observer) override {
        changeObservers[nextToken_] = std::move(observer);
        return nextToken_++;
    }
    void removeChangeObserver(ObserverToken token) override { changeObservers.erase(token); }

    // Tells the observers of a change, as the window server does when it happens.
    void notifyChange(const WindowListChange& change) {
        const auto snapshot = changeObservers;
        for (const auto& [token, observer] : snapshot)
            if (changeObservers.count(token)) observer(change);
    }

    std::optional<std::vector<WindowListEntry>> windowList = std::vector<WindowListEntry>{};
    std::vector<ScreenInfo> screenList;
    std::optional<ScreenInfo> main;
    int windowListReads = 0;
    std::map<ObserverToken, ChangeObserver> changeObservers;

private:
    ObserverToken nextToken_ = 1;
};

}  // namespace qv::test
