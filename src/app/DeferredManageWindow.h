#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ManageWindow.h"

namespace qv {

// The Manage window, built the first time it is shown rather than at start-up: most runs never
// open it, and its widgets (with the fonts they load) would otherwise make up a sixth of the
// agent's resident memory. Until then it keeps what it was given, the latest list and the two
// callbacks, and hands them over when it builds the window, which then shows exactly what it
// would have shown had it existed from the start.
class DeferredManageWindow : public ManageWindow {
public:
    using Factory = std::function<std::unique_ptr<ManageWindow>()>;

    explicit DeferredManageWindow(Factory factory);
    ~DeferredManageWindow() override;

    void update(const std::vector<ProfileInfo>& infos) override;
    void show(std::optional<Tab> tab) override;
    void setOnProfilesChanged(std::function<void()> callback) override;
    void setOnOverlayStyleChanged(std::function<void()> callback) override;

    bool isBuilt() const { return window_ != nullptr; }

private:
    ManageWindow& window();

    Factory factory_;
    std::unique_ptr<ManageWindow> window_;
    std::vector<ProfileInfo> infos_;
    std::function<void()> onProfilesChanged_;
    std::function<void()> onOverlayStyleChanged_;
};

}  // namespace qv
