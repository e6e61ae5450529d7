#pragma once

#include <optional>
#include <vector>

#include "platform/ProfileInfo.h"

namespace qv {

// What the detail area and the remove control show for the table's selected row.
struct ProfileSelection {
    // The selected entry; absent when no row is selected or the row lies outside the list.
    std::optional<ProfileInfo> selected;
    // Every profile but the built-in one can be removed.
    bool removeEnabled = false;

    // `row` is the table's selected row, negative when none.
    static ProfileSelection forRow(const std::vector<ProfileInfo>& infos, int row);
    friend bool operator==(const ProfileSelection&, const ProfileSelection&) = default;
};

}  // namespace qv
