#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/TagPanel.h"
#include "platform/TextMeasurer.h"

namespace qv::test {

// What one panel was last told. The record outlives the panel, so a test can see
// that a destroyed overlay hid its panel.
struct TagPanelRecord {
    WindowRef above = 0;
    TagDrawing drawing;
    Rect frame;
    bool visible = false;
    bool destroyed = false;
    int frameSets = 0;
    std::function<void()> onMove;
    std::function<void(const PanelPlacement&)> onPlacement;
};

class FakeTagPanel : public TagPanel {
public:
    explicit FakeTagPanel(std::shared_ptr<TagPanelRecord> record) : record_(std::move(record)) {}
    ~FakeTagPanel() override { record_->destroyed = true; }

    void setDrawing(const TagDrawing& drawing) override { record_->drawing = drawing; }
    void setFrame(const Rect& frame) override {
        record_->frame = frame;
        ++record_->frameSets;
        // As a real window system does: the panel reports the move it was asked for.
        if (record_->onMove) record_->onMove();
    }
    Rect frame() const override { return record_->frame; }
    bool isVisible() const override { return record_->visible; }
    void orderFront() override { record_->visible = true; }
    void orderOut() override { record_->visible = false; }
    void setMoveHandler(std::function<void()> handler) override { record_->onMove = std::move(handler); }
    void setPlacementHandler(std::function<void(const PanelPlacement&)> handler) override {
        record_->onPlacement = std::move(handler);
    }

private:
    std::shared_ptr<TagPanelRecord> record_;
};

class FakeTagPanelFactory : public TagPanelFactory {
public:
    std::unique_ptr<TagPanel> makePanel(WindowRef above) override {
        auto record = std::make_shared<TagPanelRecord>();
        record->above = above;
        panels.push_back(record);
        return std::make_unique<FakeTagPanel>(record);
    }
    // The user drags the panel to a new frame.
    static void drag(TagPanelRecord& panel, const Rect& to) {
        panel.frame = to;
        if (panel.onMove) panel.onMove();
    }
    // The window system reads back where the panel really is: `current` when every request
    // the panel made had been carried out by then.
    static void report(TagPanelRecord& panel, const Rect& seen, bool current = true) {
        if (panel.onPlacement) panel.onPlacement(PanelPlacement{seen, current});
    }
    std::vector<std::shared_ptr<TagPanelRecord>> panels;
};

// Every character is the same width, so lengths are easy to reckon with.
class FakeTextMeasurer : public TextMeasurer {
public:
    double tagTextWidth(const std::string& text) override {
        ++measurements;
        if (auto it = widths.find(text); it != widths.end()) return it->second;
        return characterWidth * static_cast<double>(text.size());
    }
    double characterWidth = 6;
    std::map<std::string, double> widths;
    int measurements = 0;
};

}  // namespace qv::test
