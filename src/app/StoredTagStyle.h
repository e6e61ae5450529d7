#pragma once

#include "core/manage/TagStyleSetting.h"
#include "platform/UserDefaults.h"

namespace qv {

// The window tags' style as stored under "WindowOverlayStyle": "dot", or anything else as "chip".
class StoredTagStyle : public TagStyleSetting {
public:
    explicit StoredTagStyle(UserDefaults& defaults) : defaults_(defaults) {}

    std::string style() const override { return defaults_.string(key) == "dot" ? "dot" : "chip"; }
    void setStyle(const std::string& style) override { defaults_.set(key, style); }

private:
    static constexpr const char* key = "WindowOverlayStyle";
    UserDefaults& defaults_;
};

}  // namespace qv
