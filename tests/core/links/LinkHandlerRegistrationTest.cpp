/*
 * Checks switching the link handler on and off against a fake desktop and fake defaults. Switching
 * on makes the registration's entry the desktop's handler and remembers the one before; switching
 * off brings that one back, or clears the choice if there was none. A failed switch leaves the
 * state as it was, so it can be repeated.
 */
#include <gtest/gtest.h>

#include "core/links/LinkHandlerRegistration.h"
#include "tests/support/FakeSchemeHandlers.h"
#include "tests/support/FakeUserDefaults.h"

namespace qv::test {
namespace {

using Registration = LinkHandlerRegistration;

struct LinkHandlerRegistrationTest : ::testing::Test {
    FakeUserDefaults defaults;
    FakeSchemeHandlers desktop;
    Registration registration{defaults, desktop};

    // Asks the desktop, not the registration, so that tests can compare what is in force with what
    // isEnabled says.
    std::optional<std::string> handler() { return desktop.defaultHandler(Registration::linkType); }
};

TEST_F(LinkHandlerRegistrationTest, OffByDefaultAndTouchesNothingUntilTurnedOn) {
    desktop.handlers[Registration::linkType] = "claude-desktop.desktop";
    EXPECT_FALSE(registration.isEnabled());
    EXPECT_EQ(handler(), "claude-desktop.desktop");
}

TEST_F(LinkHandlerRegistrationTest, OnTakesTheLinksAndOffGivesThemBack) {
    desktop.handlers[Registration::linkType] = "claude-desktop.desktop";
    ASSERT_TRUE(registration.setEnabled(true));
    EXPECT_TRUE(registration.isEnabled());
    EXPECT_EQ(handler(), Registration::entry);
    EXPECT_EQ(desktop.ensured, std::vector<std::string>{Registration::entry});
    // Turned on again (another run, a second click): the real previous handler is kept.
    ASSERT_TRUE(registration.setEnabled(true));

    // Had the second switch-on remembered the handler of that moment, it would be the entry
    // itself, and this call could not restore the earlier one.
    ASSERT_TRUE(registration.setEnabled(false));
    EXPECT_FALSE(registration.isEnabled());
    EXPECT_EQ(handler(), "claude-desktop.desktop");
}

TEST_F(LinkHandlerRegistrationTest, WithoutAPreviousHandlerOffClearsTheChoice) {
    ASSERT_TRUE(registration.setEnabled(true));
    EXPECT_EQ(handler(), Registration::entry);
    ASSERT_TRUE(registration.setEnabled(false));
    EXPECT_EQ(handler(), std::nullopt);
}

TEST_F(LinkHandlerRegistrationTest, AHandlerChosenMeanwhileStaysWhenTurnedOff) {
    desktop.handlers[Registration::linkType] = "claude-desktop.desktop";
    ASSERT_TRUE(registration.setEnabled(true));
    // Set directly on the desktop, behind the registration's back. Switching off gives the links
    // back only while the entry still holds them.
    desktop.handlers[Registration::linkType] = "other.desktop";
    ASSERT_TRUE(registration.setEnabled(false));
    EXPECT_EQ(handler(), "other.desktop");
}

TEST_F(LinkHandlerRegistrationTest, AFailureChangesNothingRemembered) {
    desktop.handlers[Registration::linkType] = "claude-desktop.desktop";
    desktop.fails = true;
    EXPECT_FALSE(registration.setEnabled(true));
    EXPECT_FALSE(registration.isEnabled());
    EXPECT_EQ(handler(), "claude-desktop.desktop");

    desktop.fails = false;
    ASSERT_TRUE(registration.setEnabled(true));
    // A failed switch-off must also keep the remembered handler, because the later successful one
    // restores it.
    desktop.fails = true;
    EXPECT_FALSE(registration.setEnabled(false));
    EXPECT_TRUE(registration.isEnabled());
    desktop.fails = false;
    ASSERT_TRUE(registration.setEnabled(false));
    EXPECT_EQ(handler(), "claude-desktop.desktop");
}

}  // namespace
}  // namespace qv::test
