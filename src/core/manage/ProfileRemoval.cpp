#include "core/manage/ProfileRemoval.h"

#include <exception>

#include "core/claude/ClaudeControl.h"
#include "core/profiles/ProfileStore.h"
#include "platform/MainQueue.h"

namespace qv {

ProfileRemoval::ProfileRemoval(ProfileStore& store, ClaudeControl& claude, MainQueue& mainQueue)
    : store_(store), claude_(claude), mainQueue_(mainQueue), lifetime_(*this) {}

ProfileRemoval::~ProfileRemoval() = default;

bool ProfileRemoval::canRemove(const ProfileInfo& info) { return info.profile.name != "default"; }

AlertDescription ProfileRemoval::confirmation(const ProfileInfo& info) {
    static constexpr std::string_view dataStays =
        "Its Claude Desktop and Claude Code data stay on disk; only the profile pointer is removed.";
    AlertDescription alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "Delete profile \u201C" + info.profile.name + "\u201D?";
    static constexpr std::string_view runningNote =
        "This profile is currently running \u2014 deleting it will quit Claude first. ";
    alert.informativeText = std::string(info.running ? runningNote : "") + std::string(dataStays);
    alert.buttons = {std::string(deleteTitle), std::string(cancelTitle)};
    alert.hasDestructiveAction = true;
    return alert;
}

void ProfileRemoval::remove(const ProfileInfo& info, std::function<void()> done) {
    if (!canRemove(info)) return;
    const std::string name = info.profile.name;
    if (info.running) {
        // The sheet's copy of the entry is as old as the sheet: the copy is looked up again by
        // the profile, so one that took over its pid meanwhile is never asked to quit. The
        // completion may arrive inside quit(); the deletion still waits for a later turn.
        claude_.quit(info.profile, lifetime_.guard([name, done = std::move(done)](ProfileRemoval& self, QuitResult) {
            self.mainQueue_.async(
                self.lifetime_.guard([name, done](ProfileRemoval& removal) { removal.deleteProfile(name, done); }));
        }));
        return;
    }
    deleteProfile(name, done);
}

void ProfileRemoval::deleteProfile(const std::string& name, const std::function<void()>& done) {
    try {
        store_.deleteProfile(name);
    } catch (const std::exception&) {
        // The next list shows whether the profile is still there.
    }
    // An empty `done` is allowed; calling it unchecked would throw.
    if (done) done();
}

}  // namespace qv
