/*
 * Keeps the set of window tags in step with the running profiles. An attachment starts from a new
 * profile list, from a window that appeared or after a tag lost its window; its name stays in the
 * pending set until attachCompleted stores or drops the result. Changes to the tag map are
 * followed by reportDisplacedTags, which passes on only real differences. Queued work and
 * callbacks hold the manager weakly, so they do nothing once it is gone.
 */
#include "core/tags/WindowOverlayManager.h"

#include <algorithm>

#include "core/profiles/ProfileColor.h"
#include "platform/Appearance.h"

namespace qv {

namespace {

const std::string defaultProfileName = "default";

bool isEligible(const ProfileInfo& info) { return info.running && info.profile.name != defaultProfileName; }

}  // namespace

std::shared_ptr<WindowOverlayManager> WindowOverlayManager::create(WindowOverlayManagerPorts ports) {
    std::shared_ptr<WindowOverlayManager> manager(new WindowOverlayManager(std::move(ports)));
    std::weak_ptr<WindowOverlayManager> weak = manager;
    // Registered here rather than in the constructor, because a weak pointer needs an owning
    // shared_ptr first. A strong capture would keep the manager alive through its own observer,
    // and the destructor that removes the observer would not run.
    manager->windowListObserver_ =
        manager->ports_.overlay.windowList.addChangeObserver([weak](const WindowListChange& change) {
            if (auto self = weak.lock()) self->windowListChanged(change);
        });
    return manager;
}

WindowOverlayManager::~WindowOverlayManager() {
    if (windowListObserver_) ports_.overlay.windowList.removeChangeObserver(*windowListObserver_);
}

void WindowOverlayManager::updateWindowOverlays(const std::vector<ProfileInfo>& infos) {
    std::vector<ProfileInfo> eligible;
    std::set<std::string> names;
    for (const auto& info : infos) {
        if (!isEligible(info)) continue;
        eligible.push_back(info);
        names.insert(info.profile.name);
    }
    std::erase_if(windowOverlays_, [&](const auto& entry) { return !names.count(entry.first); });
    // Erasing a pending name does not cancel its attachment; attachCompleted later decides by the
    // live list whether to keep the result.
    std::erase_if(pendingWindowOverlays_, [&](const std::string& name) { return !names.count(name); });
    reportDisplacedTags();

    // Leaving before the permission test means nobody is prompted until some profile can have a
    // tag.
    if (eligible.empty()) {
        updateOverlayVisibility();
        return;
    }
    if (!ports_.overlay.accessibility.isProcessTrusted()) {
        // The prompt is requested at most once in the manager's lifetime, while the re-check
        // repeats every 2 s for as long as the permission is missing and a profile is eligible.
        if (!accessibilityPromptShown_) {
            accessibilityPromptShown_ = true;
            if (ports_.promptForAccessibility) ports_.promptForAccessibility();
        }
        scheduleAccessibilityRecheck();
        return;
    }
    // Reconciliations come at every menu opening and most change nothing: the tags are laid out
    // again only when the running profiles did change or an attachment starts. Windows that
    // move or get covered are followed by the tags' own observers and the activation hook.
    const bool unchanged = laidOutFor_ == eligible;
    bool attachStarted = false;
    // Must follow the comparison above, which needs the previous list. The stored order is also
    // the order displacedTags reports in.
    laidOutFor_ = eligible;
    for (const auto& info : eligible) {
        const std::string& name = info.profile.name;
        if (windowOverlays_.count(name) || pendingWindowOverlays_.count(name)) continue;
        if (!info.pid) continue;  // a running entry always has one
        startAttach(name, *info.pid, WindowOverlay::defaultAttempts);
        attachStarted = true;
    }
    if (!unchanged || attachStarted) updateOverlayVisibility();
}

void WindowOverlayManager::startAttach(const std::string& name, Pid pid, int attempts) {
    // Entered before attach is called, because the completion erases the name: were it to run at
    // once, a later insert would leave the name pending and block further attachments.
    pendingWindowOverlays_.insert(name);
    std::weak_ptr<WindowOverlayManager> weak = weak_from_this();
    WindowOverlay::attach(ports_.overlay, name, ProfileColor::dotColor(name, ports_.appearance.isDark()), pid, attempts,
                          [weak, name](std::shared_ptr<WindowOverlay> overlay) {
                              if (auto self = weak.lock()) self->attachCompleted(name, std::move(overlay));
                          });
}

// Attaching can take several tries, so the profile may have stopped meanwhile; the live list is
// asked again instead of trusting the one that started the attachment. An empty overlay means that
// no tag could be built, and an older entry under the name goes too.
void WindowOverlayManager::attachCompleted(const std::string& name, std::shared_ptr<WindowOverlay> overlay) {
    pendingWindowOverlays_.erase(name);
    bool stillRunning = false;
    for (const auto& info : ports_.currentInfos())
        if (info.profile.name == name && info.running) {
            stillRunning = true;
            break;
        }
    if (!stillRunning) return;  // a delivered overlay is dropped with its panel
    if (overlay) {
        std::weak_ptr<WindowOverlayManager> weak = weak_from_this();
        // The raw pointer serves only for comparison in windowGone and is not dereferenced.
        // Capturing the shared pointer would make the overlay own itself.
        overlay->setWindowGoneHandler([weak, name, raw = overlay.get()] {
            if (auto self = weak.lock()) self->windowGone(name, raw);
        });
        overlay->setDisplacedHandler([weak] {
            if (auto self = weak.lock()) self->reportDisplacedTags();
        });
        windowOverlays_[name] = std::move(overlay);
    } else {
        windowOverlays_.erase(name);
    }
    reportDisplacedTags();
    updateOverlayVisibility();
}

void WindowOverlayManager::windowGone(const std::string& name, const WindowOverlay* overlay) {
    const auto it = windowOverlays_.find(name);
    // A late call from a tag that has since been replaced must not remove its successor.
    if (it == windowOverlays_.end() || it->second.get() != overlay) return;
    // This may destroy the overlay whose handler is running, and with it the string that name
    // refers to, so name must not be used below.
    windowOverlays_.erase(it);
    reportDisplacedTags();
    // The copy may show another window already; the next one it shows is found by the
    // window list's changes.
    std::weak_ptr<WindowOverlayManager> weak = weak_from_this();
    ports_.overlay.mainQueue.async([weak] {
        if (auto self = weak.lock()) self->attachToShownWindows();
    });
}

void WindowOverlayManager::windowListChanged(const WindowListChange& change) {
    // Covering and uncovering is each tag's own affair; a window that appears may be the
    // one a tagless copy has been waiting to show.
    if (!change.windowAppeared || attachScheduled_) return;
    // Windows that appear before the queued pass runs share that pass. The flag is cleared before
    // attaching, so one that appears during the pass can queue another.
    attachScheduled_ = true;
    std::weak_ptr<WindowOverlayManager> weak = weak_from_this();
    ports_.overlay.mainQueue.async([weak] {
        if (auto self = weak.lock()) {
            self->attachScheduled_ = false;
            self->attachToShownWindows();
        }
    });
}

void WindowOverlayManager::attachToShownWindows() {
    if (!ports_.overlay.accessibility.isProcessTrusted()) return;
    for (const auto& info : ports_.currentInfos()) {
        const std::string& name = info.profile.name;
        if (!isEligible(info) || !info.pid || windowOverlays_.count(name) || pendingWindowOverlays_.count(name))
            continue;
        // No retries are needed, since the next window to appear starts another pass. A start from
        // updateWindowOverlays instead retries 12 times at 0.25 s, about 3 s.
        startAttach(name, *info.pid, 0);
    }
}

void WindowOverlayManager::removeAllWindowOverlays() {
    // laidOutFor_ stays as it is; the next updateWindowOverlays still rebuilds the tags, because
    // it looks for names missing from the map.
    windowOverlays_.clear();
    reportDisplacedTags();
}

std::vector<std::string> WindowOverlayManager::displacedTags() const {
    std::vector<std::string> names;
    const auto displaced = [&](const std::string& name) {
        const auto it = windowOverlays_.find(name);
        return it != windowOverlays_.end() && it->second->isDisplaced();
    };
    // With "work" and "home" laid out and "art" attached since, all three displaced, the result is
    // work, home, art; the search below keeps listed names from appearing twice.
    for (const auto& info : laidOutFor_)
        if (displaced(info.profile.name)) names.push_back(info.profile.name);
    // A tag attached to a window shown since the last list: after the listed ones.
    for (const auto& [name, overlay] : windowOverlays_)
        if (overlay->isDisplaced() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    return names;
}

void WindowOverlayManager::reportDisplacedTags() {
    auto names = displacedTags();
    if (names == reportedDisplaced_) return;
    // Stored before the callback, so that a call leading back here compares with the new list and
    // does not report it again.
    reportedDisplaced_ = std::move(names);
    if (ports_.displacedTagsChanged) ports_.displacedTagsChanged(reportedDisplaced_);
}

void WindowOverlayManager::updateOverlayVisibility() {
    for (const auto& [name, overlay] : windowOverlays_) overlay->refreshVisibility();
}

void WindowOverlayManager::scheduleAccessibilityRecheck() {
    if (accessibilityRecheckScheduled_) return;
    accessibilityRecheckScheduled_ = true;
    std::weak_ptr<WindowOverlayManager> weak = weak_from_this();
    ports_.overlay.mainQueue.asyncAfter(accessibilityRecheckDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared first, because updateWindowOverlays schedules the next re-check if the
        // permission is still missing; with the flag set, the polling would end after one round.
        self->accessibilityRecheckScheduled_ = false;
        self->updateWindowOverlays(self->ports_.currentInfos());
    });
}

}  // namespace qv
