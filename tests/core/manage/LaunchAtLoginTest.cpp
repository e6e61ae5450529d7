/*
 * Runs LaunchAtLogin against a fake platform whose status, errors and call counts the tests
 * control. A parameterised test takes four statuses through enable() and disable(), and two plain
 * tests cover errors from the platform and the rereading of the status. Throughout, only the
 * enabled status counts as on, and the platform is called only when the item has to change.
 */
#include "core/manage/LaunchAtLogin.h"

#include <gtest/gtest.h>

#include "tests/support/FakeLoginItems.h"

namespace qv::test {
namespace {

struct StatusCase {
    const char* label;
    LoginItemStatus status;
    bool enabled;
    // The two counts are the platform calls expected from one enable() and one disable() that
    // start in this status; 0 means the platform is left alone.
    int registrationsOnEnable;
    int unregistrationsOnDisable;
};

class LaunchAtLoginTest : public ::testing::TestWithParam<StatusCase> {};

// GoogleTest finds this overload by argument-dependent lookup and prints the label in place of the
// struct's raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.label; }

TEST_P(LaunchAtLoginTest, OnlyAnEnabledItemIsOnAndOnlyAChangeCallsThePlatform) {
    const auto& c = GetParam();
    FakeLoginItems items;
    LaunchAtLogin launch(items);

    items.current = c.status;
    EXPECT_EQ(launch.isEnabled(), c.enabled);
    launch.enable();
    EXPECT_EQ(items.registrations, c.registrationsOnEnable);
    EXPECT_TRUE(launch.isEnabled());

    // enable() has left the item enabled, so the status is set back to give disable() the same
    // starting point.
    items.current = c.status;
    launch.disable();
    EXPECT_EQ(items.unregistrations, c.unregistrationsOnDisable);
    EXPECT_EQ(items.registrations, c.registrationsOnEnable) << "disable() registered";
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, LaunchAtLoginTest,
    ::testing::Values(StatusCase{"enabled", LoginItemStatus::enabled, true, 0, 1},
                      StatusCase{"not registered", LoginItemStatus::notRegistered, false, 1, 0},
                      StatusCase{"requires approval", LoginItemStatus::requiresApproval, false, 1, 0},
                      StatusCase{"not found", LoginItemStatus::notFound, false, 1, 0}),
    [](const auto& info) {
        // Names of parameterised tests may not contain spaces, so "not registered" becomes
        // "not_registered".
        std::string name = info.param.label;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(LaunchAtLoginErrorTest, ThePlatformsErrorsPassThroughWithTheirDescription) {
    FakeLoginItems items;
    LaunchAtLogin launch(items);
    items.current = LoginItemStatus::requiresApproval;
    items.registerError = "The folder is read-only.";
    try {
        launch.enable();
        FAIL() << "enable() did not throw";
    } catch (const LoginItemError& error) {
        EXPECT_STREQ(error.what(), "The folder is read-only.");
    }
    EXPECT_FALSE(launch.isEnabled());

    items.current = LoginItemStatus::enabled;
    items.unregisterError = "Permission denied.";
    EXPECT_THROW(launch.disable(), LoginItemError);
    // An item that is not enabled is left alone, so disabling it cannot fail.
    items.current = LoginItemStatus::notRegistered;
    EXPECT_NO_THROW(launch.disable());
    // The single count is the attempt that threw; the second disable() added none.
    EXPECT_EQ(items.unregistrations, 1);
}

TEST(LaunchAtLoginReadTest, EveryCallReadsTheStatusAfresh) {
    FakeLoginItems items;
    LaunchAtLogin launch(items);
    EXPECT_FALSE(launch.isEnabled());
    items.current = LoginItemStatus::enabled;  // changed by another tool
    EXPECT_TRUE(launch.isEnabled());
}

}  // namespace
}  // namespace qv::test
