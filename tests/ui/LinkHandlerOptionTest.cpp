/*
 * Drives the checkbox row that switches link handling on and off, with a real registration working
 * on fake defaults and a fake desktop. Clicks go through the row to the registration, and the
 * tests read the outcome back from the box, the registration, the error text and the desktop's
 * default handler.
 */
#include <gtest/gtest.h>

#include <QCheckBox>

#include "core/links/LinkHandlerRegistration.h"
#include "tests/support/FakeSchemeHandlers.h"
#include "tests/support/FakeUserDefaults.h"
#include "ui/manage/LinkHandlerOption.h"

namespace qv::test {
namespace {

using Registration = LinkHandlerRegistration;

struct LinkHandlerOptionTest : ::testing::Test {
    FakeUserDefaults defaults;
    FakeSchemeHandlers desktop;
    // Must stay below the two fakes, since members are initialised in declaration order and this
    // one is built from them.
    Registration registration{defaults, desktop};

    // Another handler is in place from the start, so switching off has one to give back.
    LinkHandlerOptionTest() { desktop.handlers[Registration::linkType] = "claude-desktop.desktop"; }
    std::optional<std::string> handler() { return desktop.defaultHandler(Registration::linkType); }
};

TEST_F(LinkHandlerOptionTest, StartsOffAndTheBoxTurnsTheOptionOnAndOff) {
    LinkHandlerOption option(registration);
    EXPECT_EQ(option.checkBox().text(), "Send Claude links to the profile that asked");
    EXPECT_FALSE(option.checkBox().isChecked());
    EXPECT_FALSE(option.checkBox().accessibleDescription().isEmpty());

    option.checkBox().click();
    EXPECT_TRUE(registration.isEnabled());
    EXPECT_EQ(handler(), Registration::entry);

    option.checkBox().click();
    EXPECT_FALSE(registration.isEnabled());
    EXPECT_EQ(handler(), "claude-desktop.desktop");
    EXPECT_TRUE(option.errorText().isEmpty());
}

TEST_F(LinkHandlerOptionTest, ShowsTheStoredStateAndUndoesARefusedChange) {
    ASSERT_TRUE(registration.setEnabled(true));
    LinkHandlerOption option(registration);
    EXPECT_TRUE(option.checkBox().isChecked());

    desktop.fails = true;
    // The click itself unchecks the box, so finding it checked afterwards shows that the option
    // put it back.
    option.checkBox().click();
    EXPECT_TRUE(option.checkBox().isChecked());
    EXPECT_TRUE(registration.isEnabled());
    EXPECT_FALSE(option.errorText().isEmpty());

    desktop.fails = false;
    option.checkBox().click();
    EXPECT_FALSE(option.checkBox().isChecked());
    EXPECT_TRUE(option.errorText().isEmpty());
}

}  // namespace
}  // namespace qv::test
