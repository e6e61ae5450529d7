#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ProfileInfo.h"
#include "platform/StatusItem.h"

namespace qv {

// The coloured title beside the icon and its tooltip: nothing, the one running
// profile by name, or one dot per running profile.
struct StatusTitle {
    std::vector<TitleRun> runs;
    // Absent: the item has no tooltip.
    std::optional<std::string> toolTip;

    static StatusTitle forInfos(const std::vector<ProfileInfo>& infos, bool isDark);

    friend bool operator==(const StatusTitle&, const StatusTitle&) = default;
};

}  // namespace qv
