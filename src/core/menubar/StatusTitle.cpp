/*
 * Turns the running profiles into the title text and tooltip of the status item, in one of three
 * forms chosen by how many run. Dots and names both keep the order of the input list.
 */
#include "core/menubar/StatusTitle.h"

#include "core/profiles/ProfileColor.h"

namespace qv {

StatusTitle StatusTitle::forInfos(const std::vector<ProfileInfo>& infos, bool isDark) {
    std::vector<const ProfileInfo*> running;
    for (const auto& info : infos)
        if (info.running) running.push_back(&info);

    StatusTitle title;
    if (running.empty()) {
        title.toolTip = "Claude not running";
        return title;
    }
    // The name is already in the title here, so toolTip stays absent.
    if (running.size() == 1) {
        const std::string& name = running.front()->profile.name;
        title.runs.push_back({"\u25CF ", ProfileColor::dotColor(name, isDark)});
        title.runs.push_back({name, std::nullopt});  // the appearance's label colour
        return title;
    }
    std::string names;
    for (const auto* info : running) {
        title.runs.push_back({"\u25CF", ProfileColor::dotColor(info->profile.name, isDark)});
        // Running profiles a and b give two dots and the tooltip "a, b".
        if (!names.empty()) names += ", ";
        names += info->profile.name;
    }
    title.toolTip = names;
    return title;
}

}  // namespace qv
