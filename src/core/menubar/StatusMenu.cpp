/*
 * Builds the status menu as a plain list of items, top to bottom, from the profile list and flags
 * passed in; it keeps no state between calls. Items that stand for a profile carry its name in
 * representedObject, and MenuActions uses that name to find the profile again when the item is
 * chosen. The same running flags drive the header count, the check marks and the split between the
 * two submenus, so within one menu these agree.
 */
#include "core/menubar/StatusMenu.h"

#include <algorithm>

#include "core/profiles/ProfileColor.h"

namespace qv::StatusMenu {

namespace {

// Shared by the title and the tooltip, so the sign explained is the sign shown.
constexpr const char* lastActiveMark = "\u21C6";

// Serves the information rows and the placeholders that keep a submenu from being empty.
MenuItem disabledText(std::string title) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

MenuItem actionItem(std::string title, MenuAction action) {
    MenuItem item;
    item.title = std::move(title);
    item.action = action;
    return item;
}

// The running state decides the tooltip first: a running profile reads "click to focus" whatever
// offerAlongside says, since picking it quits nothing.
MenuItem profileItem(const ProfileInfo& info, const std::string& lastActiveName, bool isDark, bool offerAlongside) {
    const std::string& name = info.profile.name;
    const bool lastActive = name == lastActiveName;
    MenuItem item = actionItem(lastActive ? name + "  " + lastActiveMark : name, MenuAction::pick);
    // This must be the bare name, not the title: the lookup compares exactly, and a title with the
    // last-active mark appended would match no profile.
    item.representedObject = name;
    // The second argument dims the dot of a stopped profile; the hue comes from the name alone, so
    // it stays the same whether the profile runs or not.
    item.image = ProfileColor::dotImage(name, !info.running, isDark);
    // The check follows running, not last-active, so several items can be checked at once.
    item.checked = info.running;
    // Where Shift cannot be seen, nothing promises it: a Shift missed would quit the other copies.
    item.toolTip = info.running        ? "Running \u2014 click to focus"
                   : offerAlongside ? "Click to switch \u2022 Open Alongside to open alongside"
                                    : "Click to switch \u2022 Shift-click to open alongside";
    // The mark says nothing by itself; its item says what it means.
    if (lastActive) *item.toolTip += std::string("\n") + lastActiveMark + " marks the profile picked or started last";
    return item;
}

std::vector<MenuItem> closeProfileSubmenu(const std::vector<ProfileInfo>& infos) {
    std::vector<MenuItem> submenu;
    for (const auto& info : infos) {
        if (!info.running) continue;
        MenuItem item = actionItem(info.profile.name, MenuAction::closeProfile);
        item.representedObject = info.profile.name;
        submenu.push_back(std::move(item));
    }
    if (submenu.empty()) submenu.push_back(disabledText("(none running)"));
    return submenu;
}

// The complement of closeProfileSubmenu: with A running and B stopped, A is listed there and B
// here. If all profiles run, only the disabled placeholder remains.
std::vector<MenuItem> openAlongsideSubmenu(const std::vector<ProfileInfo>& infos) {
    std::vector<MenuItem> submenu;
    for (const auto& info : infos) {
        if (info.running) continue;
        MenuItem item = actionItem(info.profile.name, MenuAction::openAlongside);
        item.representedObject = info.profile.name;
        submenu.push_back(std::move(item));
    }
    if (submenu.empty()) submenu.push_back(disabledText("(none stopped)"));
    return submenu;
}

}  // namespace

std::string header(std::size_t runningCount) {
    if (runningCount == 0) return "Claude not running";
    if (runningCount == 1) return "1 profile running";
    return std::to_string(runningCount) + " profiles running";
}

std::string hint(bool offerAlongside) {
    return offerAlongside ? "Open Alongside \u25B8 to open alongside" : "\u21E7-click to open alongside";
}

std::vector<MenuItem> items(const std::vector<ProfileInfo>& infos, const std::string& lastActiveName,
                            bool isDark, bool offerAlongside) {
    const auto running = static_cast<std::size_t>(
        std::count_if(infos.begin(), infos.end(), [](const auto& i) { return i.running; }));

    std::vector<MenuItem> menu;
    menu.push_back(disabledText(header(running)));
    menu.push_back(MenuItem::separator());
    menu.push_back(disabledText(hint(offerAlongside)));
    menu.push_back(MenuItem::separator());
    // Profiles keep the order of the list they came in; nothing is sorted here.
    for (const auto& info : infos) menu.push_back(profileItem(info, lastActiveName, isDark, offerAlongside));
    menu.push_back(MenuItem::separator());

    MenuItem manage = actionItem("Manage Profiles\u2026", MenuAction::openManageWindow);
    manage.keyEquivalent = KeyEquivalent{",", true};
    menu.push_back(std::move(manage));

    // Only a title and a submenu are set, as the closeProfile action and the profile name belong
    // to the rows inside.
    MenuItem close;
    close.title = "Close Profile";
    close.submenu = closeProfileSubmenu(infos);
    menu.push_back(std::move(close));

    // These rows carry openAlongside themselves, so perform() opens the profile beside the others
    // without needing its `alongside` argument, which would depend on Shift being seen.
    if (offerAlongside) {
        MenuItem alongside;
        alongside.title = "Open Alongside";
        alongside.submenu = openAlongsideSubmenu(infos);
        menu.push_back(std::move(alongside));
    }

    menu.push_back(MenuItem::separator());
    menu.push_back(actionItem("About quillvesper", MenuAction::showAbout));
    menu.push_back(MenuItem::separator());
    menu.push_back(actionItem("Quit Claude", MenuAction::quitClaude));

    MenuItem quitSelf = actionItem("Quit quillvesper", MenuAction::quitSelf);
    quitSelf.keyEquivalent = KeyEquivalent{"q", true};
    menu.push_back(std::move(quitSelf));
    return menu;
}

}  // namespace qv::StatusMenu
