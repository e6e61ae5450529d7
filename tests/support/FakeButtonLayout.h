#pragma once

#include "platform/ButtonLayout.h"

namespace qv::test {

// A desktop that publishes the layout held here, or none.
struct FakeButtonLayout : ButtonLayout {
    std::optional<std::string> layout;
    std::optional<std::string> buttonLayout() override { return layout; }
};

}  // namespace qv::test
