/*
 * Maps a table row to a copy of its list entry and decides whether that entry can be removed.
 */
#include "core/manage/ProfileSelection.h"

namespace qv {

ProfileSelection ProfileSelection::forRow(const std::vector<ProfileInfo>& infos, int row) {
    ProfileSelection result;
    // With 3 entries, rows 0 to 2 pass; -1 and 3 return the empty result with removal disabled.
    if (row < 0 || static_cast<std::size_t>(row) >= infos.size()) return result;
    result.selected = infos[static_cast<std::size_t>(row)];
    result.removeEnabled = result.selected->profile.name != "default";
    return result;
}

}  // namespace qv
