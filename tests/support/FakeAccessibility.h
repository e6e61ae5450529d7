/*
 * Keeps windows in memory behind the Accessibility interface, so a test can set up their state and
 * read back what was done to them. A window lives in two maps: one lists the references of a
 * process in the order they were added, the other holds the state behind a reference. Queries and
 * changes go by reference alone. Events reach observers only through emit, which the test calls
 * itself.
 */
#pragma once

#include <map>
#include <vector>

#include "core/common/ObserverList.h"
#include "platform/Accessibility.h"

namespace qv::test {

struct FakeWindow {
    Point position;
    Size size{800, 600};
    bool minimized = false;
    int raises = 0;
    WindowFraming framing;
};

class FakeAccessibility : public Accessibility {
public:
    bool isProcessTrusted() const override { return trusted; }
    bool requestTrustWithPrompt() override {
        ++prompts;
        return trusted;
    }
    // Without trust there is no answer at all, while a trusted call for a process with no windows
    // gets an empty list. This is the only call that trust holds back.
    std::optional<std::vector<WindowRef>> windows(Pid pid) override {
        if (!trusted) return std::nullopt;
        auto it = windowsByPid.find(pid);
        if (it == windowsByPid.end()) return std::vector<WindowRef>{};
        return it->second;
    }
    std::optional<Point> position(WindowRef window) override {
        if (auto* w = find(window)) return w->position;
        return std::nullopt;
    }
    std::optional<Size> size(WindowRef window) override {
        if (auto* w = find(window)) return w->size;
        return std::nullopt;
    }
    WindowFraming framing(WindowRef window) override {
        if (auto* w = find(window)) return w->framing;
        return {};
    }
    std::optional<bool> isMinimized(WindowRef window) override {
        if (auto* w = find(window)) return w->minimized;
        return std::nullopt;
    }
    // Changes the state without telling observers; a test that needs the event calls emit as well.
    bool setMinimized(WindowRef window, bool minimized) override {
        auto* w = find(window);
        if (!w) return false;
        w->minimized = minimized;
        return true;
    }
    bool raise(WindowRef window) override {
        auto* w = find(window);
        if (!w) return false;
        ++w->raises;
        return true;
    }
    ObserverToken addWindowObserver(Pid pid, WindowRef window, WindowObserver observer) override {
        return observers.add({pid, window, std::move(observer)});
    }
    void removeWindowObserver(ObserverToken token) override { observers.remove(token); }

    // Gives the process a new window (appended to its list) and returns it.
    WindowRef addWindow(Pid pid, FakeWindow window = {}) {
        const WindowRef ref = nextWindow_++;
        windowStore[ref] = window;
        windowsByPid[pid].push_back(ref);
        return ref;
    }
    void emit(WindowRef window, WindowEvent event) {
        // Matches on the window only; the process id given at registration is stored but not
        // compared.
        observers.forEach([window, event](const ObserverEntry& entry) {
            if (entry.window == window) entry.observer(event);
        });
    }
    // Throws std::out_of_range for an unknown reference, unlike the interface calls, which report
    // it in their result.
    FakeWindow& window(WindowRef ref) { return windowStore.at(ref); }

    struct ObserverEntry {
        Pid pid;
        WindowRef window;
        WindowObserver observer;
    };

    bool trusted = true;
    int prompts = 0;
    std::map<Pid, std::vector<WindowRef>> windowsByPid;
    std::map<WindowRef, FakeWindow> windowStore;
    ObserverList<ObserverEntry> observers;

private:
    FakeWindow* find(WindowRef ref) {
        auto it = windowStore.find(ref);
        return it == windowStore.end() ? nullptr : &it->second;
    }
    WindowRef nextWindow_ = 1;
};

}  // namespace qv::test
