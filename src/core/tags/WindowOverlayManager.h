#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ProfileInfo.h"
#include "core/tags/WindowOverlay.h"
#include "platform/WindowList.h"

namespace qv {

class Appearance;

struct WindowOverlayManagerPorts {
    WindowOverlayPorts overlay;
    Appearance& appearance;
    // Asks the system to show its Accessibility permission prompt.
    std::function<void()> promptForAccessibility;
    // The most recent list from live state, as it is at the moment of the call.
    std::function<std::vector<ProfileInfo>()> currentInfos;
    // The profiles whose tags are hidden because something else moved them away, in menu order;
    // called whenever that list changes.
    std::function<void(const std::vector<std::string>&)> displacedTagsChanged = {};
};

// The controller's share of the window tags: one tag on the window of every
// running profile but "default", attachments under way, the permission re-check
// and the rebuild after a style change.
//
// A tag whose window is gone (destroyed or withdrawn) is dropped, and a running profile
// without a tag attaches to the next window its copy shows, as at a new start. A tag that
// something else moved away stays hidden until its profile's tag is built afresh (a new start,
// a style change), and is reported meanwhile.
class WindowOverlayManager : public std::enable_shared_from_this<WindowOverlayManager> {
public:
    static constexpr Delay accessibilityRecheckDelay{2000};

    static std::shared_ptr<WindowOverlayManager> create(WindowOverlayManagerPorts ports);
    ~WindowOverlayManager();
    WindowOverlayManager(const WindowOverlayManager&) = delete;
    WindowOverlayManager& operator=(const WindowOverlayManager&) = delete;

    void updateWindowOverlays(const std::vector<ProfileInfo>& infos);
    void updateOverlayVisibility();
    // Destroys every tag, hiding its panel; attachments under way are left alone.
    void removeAllWindowOverlays();

    const std::map<std::string, std::shared_ptr<WindowOverlay>>& windowOverlays() const { return windowOverlays_; }
    const std::set<std::string>& pendingWindowOverlays() const { return pendingWindowOverlays_; }
    bool accessibilityPromptShown() const { return accessibilityPromptShown_; }
    // The profiles whose tags something else moved away, in menu order.
    std::vector<std::string> displacedTags() const;

private:
    explicit WindowOverlayManager(WindowOverlayManagerPorts ports) : ports_(std::move(ports)) {}

    void scheduleAccessibilityRecheck();
    void startAttach(const std::string& name, Pid pid, int attempts);
    void attachCompleted(const std::string& name, std::shared_ptr<WindowOverlay> overlay);
    void windowGone(const std::string& name, const WindowOverlay* overlay);
    // Tells displacedTagsChanged when the list differs from the one it was last told.
    void reportDisplacedTags();
    void windowListChanged(const WindowListChange& change);
    // One attempt, without retries, for every running profile that has no tag and none coming.
    void attachToShownWindows();

    WindowOverlayManagerPorts ports_;
    std::map<std::string, std::shared_ptr<WindowOverlay>> windowOverlays_;
    std::set<std::string> pendingWindowOverlays_;
    // The running profiles the tags were last laid out for.
    std::vector<ProfileInfo> laidOutFor_;
    bool accessibilityPromptShown_ = false;
    bool accessibilityRecheckScheduled_ = false;
    std::optional<ObserverToken> windowListObserver_;
    bool attachScheduled_ = false;
    std::vector<std::string> reportedDisplaced_;
};

}  // namespace qv
