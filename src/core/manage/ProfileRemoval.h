#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/common/LifetimeToken.h"
#include "platform/ProfileInfo.h"
#include "platform/Alert.h"

namespace qv {

class ClaudeControl;
class MainQueue;
class ProfileStore;

// Removing a profile from the Manage window: the confirmation it asks for, and
// the removal itself, which quits the profile's running copy first.
class ProfileRemoval {
public:
    static constexpr std::string_view deleteTitle = "Delete";
    static constexpr std::string_view cancelTitle = "Cancel";

    ProfileRemoval(ProfileStore& store, ClaudeControl& claude, MainQueue& mainQueue);
    ~ProfileRemoval();
    ProfileRemoval(const ProfileRemoval&) = delete;
    ProfileRemoval& operator=(const ProfileRemoval&) = delete;

    // The built-in profile can never be removed.
    static bool canRemove(const ProfileInfo& info);
    // The sheet: "Delete" (destructive, answers Return) then "Cancel".
    static AlertDescription confirmation(const ProfileInfo& info);

    // Quits the profile's copy when it runs (waiting however the quit settles),
    // then, on a later turn of the main queue, deletes the profile's file and
    // calls `done`. A failed deletion is not reported: `done` runs all the same.
    void remove(const ProfileInfo& info, std::function<void()> done);

private:
    void deleteProfile(const std::string& name, const std::function<void()>& done);

    ProfileStore& store_;
    ClaudeControl& claude_;
    MainQueue& mainQueue_;
    // Queued work holds this weakly, so nothing runs on a destroyed object.
    LifetimeToken<ProfileRemoval> lifetime_;
};

}  // namespace qv
