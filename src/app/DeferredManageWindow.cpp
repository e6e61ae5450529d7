/*
 * Stands in for a Manage window that may never be needed: calls made before the first show are
 * stored, later ones go straight to the real window. Showing is the only call that builds it.
 */
#include "app/DeferredManageWindow.h"

namespace qv {

DeferredManageWindow::DeferredManageWindow(Factory factory) : factory_(std::move(factory)) {}

DeferredManageWindow::~DeferredManageWindow() = default;

// Runs the factory once at most. The callbacks are set before the list is passed on, so they are
// in place when the window first receives profiles.
ManageWindow& DeferredManageWindow::window() {
    if (!window_) {
        window_ = factory_();
        window_->setOnProfilesChanged(onProfilesChanged_);
        window_->setOnOverlayStyleChanged(onOverlayStyleChanged_);
        window_->update(infos_);
    }
    return *window_;
}

void DeferredManageWindow::update(const std::vector<ProfileInfo>& infos) {
    if (window_) {
        window_->update(infos);
        return;
    }
    // Only the latest list matters, so an earlier one is overwritten.
    infos_ = infos;
}

void DeferredManageWindow::show(std::optional<Tab> tab) { window().show(tab); }

void DeferredManageWindow::setOnProfilesChanged(std::function<void()> callback) {
    // Copied here because the original may still be moved into the window below.
    onProfilesChanged_ = callback;
    if (window_) window_->setOnProfilesChanged(std::move(callback));
}

void DeferredManageWindow::setOnOverlayStyleChanged(std::function<void()> callback) {
    onOverlayStyleChanged_ = callback;
    if (window_) window_->setOnOverlayStyleChanged(std::move(callback));
}

}  // namespace qv
