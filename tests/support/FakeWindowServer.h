#pragma once

#include <optional>
#include <vector>

#include "core/common/ObserverList.h"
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
        return changeObservers.add(std::move(observer));
    }
    void removeChangeObserver(ObserverToken token) override { changeObservers.remove(token); }

    // Tells the observers of a change, as the window server does when it happens.
    void notifyChange(const WindowListChange& change) {
        changeObservers.forEach([&change](const ChangeObserver& observer) { observer(change); });
    }

    std::optional<std::vector<WindowListEntry>> windowList = std::vector<WindowListEntry>{};
    std::vector<ScreenInfo> screenList;
    std::optional<ScreenInfo> main;
    int windowListReads = 0;
    ObserverList<ChangeObserver> changeObservers;
};

}  // namespace qv::test
