/*
 * Covers the comparison of version texts and the two ways a check runs, with fakes for the store,
 * clock, resources, loader and notices. The loader only records a request; nothing completes until
 * a test calls answer() with a body, or with none for a failed fetch. A check on request hands its
 * outcome to a callback and leaves the stored date alone. The automatic check runs when it is
 * enabled and more than a day has passed since that date, and it speaks up only by a notice, when
 * a newer version is found and permission is given.
 */
#include "core/update/UpdateChecker.h"

#include <gtest/gtest.h>

#include "tests/support/SettingsHarness.h"

namespace qv::test {
namespace {

struct VersionCase {
    const char* candidate;
    const char* reference;
    bool newer;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VersionCase; without it a failing case would be shown as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << '"' << c.candidate << "\" vs \"" << c.reference << '"'; }

class IsNewerTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(IsNewerTest, ComparesTheNumbersBetweenFullStops) {
    const auto& c = GetParam();
    EXPECT_EQ(UpdateChecker::isNewer(c.candidate, c.reference), c.newer)
        << "\"" << c.candidate << "\" against \"" << c.reference << "\"";
}

// Pieces that are not whole numbers are dropped, the shorter list is filled up with 0, and the
// first difference decides: 1.2.10 against 1.2.9 gives [1, 2, 10] and [1, 2, 9], and 10 beats 9.
// Equal lists are not newer. The very long pieces rule out converting to a built-in integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsNewerTest,
    ::testing::Values(
        VersionCase{"1.2.10", "1.2.9", true},  // numbers, not text order
        VersionCase{"1.2.9", "1.2.10", false},
        VersionCase{"1.3", "1.2.9", true},
        VersionCase{"1.2", "1.2.0", false},  // a missing piece counts as 0
        VersionCase{"1.2.0", "1.2", false},
        VersionCase{"1.2.0.1", "1.2", true},
        VersionCase{"1.4.2", "1.4.2", false},
        VersionCase{"2.0-beta", "1.9", true},  // 0-beta is not a number: [2]
        VersionCase{"2.0-beta", "2.0.1", false},
        VersionCase{"v1.2.3", "1.9.9", true},  // v1 is left out: [2, 3]
        VersionCase{"1..2", "1.1", true},      // empty pieces are dropped: [1, 2]
        VersionCase{".1.", "0.9", true},
        VersionCase{"+2", "1", true},  // an optional sign
        VersionCase{"-1", "0", false},
        VersionCase{"1.-1", "1", false},
        VersionCase{"1.-1", "1.-2", true},
        VersionCase{"-0", "0", false},
        VersionCase{"007.1", "7.1", false},  // leading zeros
        VersionCase{"1. 2", "1.1", false},   // " 2" holds a space: left out, [1]
        VersionCase{"1.+", "1", false},      // a sign alone is not a number
        VersionCase{"<html>404</html>", "1.0", false},  // no number at all: all zeros
        VersionCase{"1.0", "unknown", true},            // a missing own version: any positive one is newer
        VersionCase{"0.0", "unknown", false}, VersionCase{"", "", false},
        VersionCase{"99999999999999999999999.1", "99999999999999999999998.9", true},  // beyond 64 bits
        VersionCase{"-99999999999999999999999", "-1", false}));

class UpdateCheckerTest : public ::testing::Test, public UpdateCheckerHarness {
protected:
    UpdateChecker& checker() { return UpdateCheckerHarness::checker; }
    // Runs one whole check and returns its outcome. The callback captures locals by reference,
    // which holds because answer() calls it before this returns. The requested list is matched
    // exactly, so a caller must clear it before using this a second time.
    UpdateChecker::Outcome checkManually(std::optional<std::string> body) {
        std::optional<UpdateChecker::Outcome> outcome;
        int calls = 0;
        checker().checkManually([&](UpdateChecker::Outcome o) {
            ++calls;
            outcome = std::move(o);
        });
        EXPECT_EQ(loader.requested, std::vector<std::string>{"https://example.org/VERSION"});
        EXPECT_FALSE(outcome.has_value()) << "reported before the fetch completed";
        loader.answer(std::move(body));
        EXPECT_EQ(calls, 1);
        return *outcome;
    }
};

TEST_F(UpdateCheckerTest, CurrentVersionIsTheTrimmedResourceOrUnknown) {
    resources.files["VERSION"] = " \t1.4.2\r\n\n";
    EXPECT_EQ(checker().currentVersion(), "1.4.2");
    // The literal is split because a hex escape takes in every hex digit that follows, so the 1
    // would become part of it.
    resources.files["VERSION"] = "\xef\xbb\xbf" "1.4.2\n";  // begun with a byte-order mark
    EXPECT_EQ(checker().currentVersion(), "1.4.2");
    // An empty file is not a missing one: it gives an empty version, and only an absent resource
    // gives unknown.
    resources.files["VERSION"] = "";
    EXPECT_EQ(checker().currentVersion(), "");
    resources.files.erase("VERSION");
    EXPECT_EQ(checker().currentVersion(), "unknown");
}

TEST_F(UpdateCheckerTest, DisplayVersionAddsTheRevisionWhenThereIsOne) {
    EXPECT_EQ(checker().displayVersion(), "1.2.9");
    resources.files["COMMIT"] = "abc1234\n";
    EXPECT_EQ(checker().displayVersion(), "1.2.9 (abc1234)");
    // Blank after trimming counts as no revision, so no empty brackets appear.
    resources.files["COMMIT"] = "  \n";
    EXPECT_EQ(checker().displayVersion(), "1.2.9");
}

TEST_F(UpdateCheckerTest, AutomaticCheckEnabledIsTrueUnlessABoolSaysOtherwise) {
    EXPECT_TRUE(checker().automaticCheckEnabled());
    // Text false and the number 0 are not converted; only a stored bool can switch the check off.
    defaults.set("AutomaticUpdateCheckEnabled", std::string("false"));
    EXPECT_TRUE(checker().automaticCheckEnabled());
    defaults.set("AutomaticUpdateCheckEnabled", 0.0);
    EXPECT_TRUE(checker().automaticCheckEnabled());
    checker().setAutomaticCheckEnabled(false);
    EXPECT_EQ(defaults.values.at("AutomaticUpdateCheckEnabled"), DefaultsValue(false));
    EXPECT_FALSE(checker().automaticCheckEnabled());
}

TEST_F(UpdateCheckerTest, CheckManuallyReportsEachOutcome) {
    EXPECT_EQ(checkManually("1.4\n"),
              UpdateChecker::Outcome(UpdateChecker::UpdateAvailable{"1.4", "https://example.org/releases/latest"}));
    loader.requested.clear();
    EXPECT_EQ(checkManually("1.2.9"), UpdateChecker::Outcome(UpdateChecker::UpToDate{}));
    loader.requested.clear();
    EXPECT_EQ(checkManually("1.2"), UpdateChecker::Outcome(UpdateChecker::UpToDate{}));
    loader.requested.clear();
    // A page without any numeric piece compares as all zeros, so it passes for an old version and
    // not for a failure.
    EXPECT_EQ(checkManually("<html>Not here</html>"), UpdateChecker::Outcome(UpdateChecker::UpToDate{}));
    // No body, nothing left after trimming, and bytes that cannot occur in UTF-8 (0xff, 0xc0) all
    // count as failed, even where a 1.5 stands beside the bad bytes.
    for (std::optional<std::string> nothing :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \n\t"),
          std::optional<std::string>("1.5\xff"), std::optional<std::string>("\xc0\xaf" "1.5")}) {
        loader.requested.clear();
        EXPECT_EQ(checkManually(nothing), UpdateChecker::Outcome(UpdateChecker::Failed{}))
            << (nothing ? *nothing : "no body");
    }
    // A check on request neither reads nor writes the date of the automatic check.
    EXPECT_EQ(defaults.values.count("LastUpdateCheckDate"), 0u);
}

// A byte-order mark before the own version or the published one is no part of the version.
TEST_F(UpdateCheckerTest, AByteOrderMarkIsNoPartOfAVersion) {
    // If the mark stayed, the first piece would be no number and drop out, leaving [0, 0], and the
    // same 2.0.0 would look newer. In the published text further down, [3, 0] would still beat
    // 1.2.9, but the reported version would carry the mark.
    resources.files["VERSION"] = "\xef\xbb\xbf" "2.0.0\n";
    EXPECT_EQ(checkManually("2.0.0\n"), UpdateChecker::Outcome(UpdateChecker::UpToDate{}));
    loader.requested.clear();
    resources.files["VERSION"] = "1.2.9\n";
    EXPECT_EQ(checkManually("\xef\xbb\xbf" "1.3.0\n"),
              UpdateChecker::Outcome(UpdateChecker::UpdateAvailable{"1.3.0", "https://example.org/releases/latest"}));
}

TEST_F(UpdateCheckerTest, OneCheckOnRequestRunsAtATime) {
    std::vector<std::string> outcomes;
    const auto record = [&](UpdateChecker::Outcome o) {
        outcomes.push_back(std::holds_alternative<UpdateChecker::UpToDate>(o) ? "upToDate" : "other");
    };
    EXPECT_FALSE(checker().checking());
    checker().checkManually(record);
    // The second call joins the fetch already under way: there is one request, and its single
    // answer runs both callbacks.
    checker().checkManually(record);
    EXPECT_TRUE(checker().checking());
    EXPECT_EQ(loader.pending.size(), 1u) << "a second request started while the first ran";
    loader.answer("1.2.9");
    EXPECT_EQ(outcomes, (std::vector<std::string>{"upToDate", "upToDate"}));
    EXPECT_FALSE(checker().checking());
    checker().checkManually(record);  // done: the next one asks again
    EXPECT_EQ(loader.pending.size(), 1u);
}

TEST_F(UpdateCheckerTest, TheVersionIsReportedExactlyAsPublishedAfterTrimming) {
    // Only the 2 takes part in the comparison, and it beats 1.2.9; the text reported is still the
    // whole trimmed one.
    EXPECT_EQ(checkManually("\r\n 2.0-beta \n"),
              UpdateChecker::Outcome(UpdateChecker::UpdateAvailable{"2.0-beta", "https://example.org/releases/latest"}));
}

TEST_F(UpdateCheckerTest, AnAbsentDateMakesTheAutomaticCheckDueAndIsStoredBeforeTheFetch) {
    checker().checkAutomaticallyIfDue();
    ASSERT_EQ(loader.pending.size(), 1u);
    // Looked at before answer(): the date is set when the fetch starts, so one that fails or never
    // completes still uses up the day.
    EXPECT_EQ(defaults.date("LastUpdateCheckDate"), clock.current);
    loader.answer("1.3");
    ASSERT_EQ(notifications.posted.size(), 1u);
    EXPECT_EQ(notifications.authorizationRequests, 1);
    EXPECT_EQ(notifications.posted[0].identifier, "quillvesper-update-available");
    EXPECT_EQ(notifications.posted[0].title, "quillvesper 1.3 is available");
    EXPECT_EQ(notifications.posted[0].body, "Click to view the release notes.");
}

struct DueCase {
    const char* label;
    std::optional<DefaultsValue> last;  // relative dates are given as hours before now, see below
    bool due;
};

TEST_F(UpdateCheckerTest, TheAutomaticCheckRunsOnlyMoreThanADayAfterTheLastOne) {
    const double now = clock.current.secondsSince1970;
    // The limit is strict: 86400 seconds is not yet due, 86401 is. A stored value that is not a
    // date counts as none and makes the check due.
    const std::vector<DueCase> cases{
        {"23 hours ago", Date{now - 23 * 3600}, false},
        {"exactly 24 hours ago", Date{now - 86400}, false},
        {"24 hours and a second ago", Date{now - 86401}, true},
        {"25 hours ago", Date{now - 25 * 3600}, true},
        {"a number, not a date", DefaultsValue(now), true},
        {"text", DefaultsValue(std::string("yesterday")), true},
        {"absent", std::nullopt, true},
    };
    for (const auto& c : cases) {
        defaults.values.clear();
        // The same checker serves all the cases, and fetches are dropped here unanswered; an
        // earlier automatic check still open does not hold up the next.
        loader.pending.clear();
        if (c.last) defaults.set("LastUpdateCheckDate", *c.last);
        checker().checkAutomaticallyIfDue();
        EXPECT_EQ(loader.pending.size(), c.due ? 1u : 0u) << c.label;
        if (c.due)
            EXPECT_EQ(defaults.object("LastUpdateCheckDate"), DefaultsValue(clock.current)) << c.label;
        else
            EXPECT_EQ(defaults.object("LastUpdateCheckDate"), c.last) << c.label;
    }
}

TEST_F(UpdateCheckerTest, AfterACheckTheNextOneIsDueADayLaterOnTheClock) {
    checker().checkAutomaticallyIfDue();
    loader.answer(std::nullopt);  // a failed check counts as done for the day
    clock.current.secondsSince1970 += 86400;
    checker().checkAutomaticallyIfDue();
    EXPECT_TRUE(loader.pending.empty());
    clock.current.secondsSince1970 += 1;
    checker().checkAutomaticallyIfDue();
    EXPECT_EQ(loader.pending.size(), 1u);
}

TEST_F(UpdateCheckerTest, ADisabledAutomaticCheckNeverRunsAndLeavesTheDateAlone) {
    defaults.set("AutomaticUpdateCheckEnabled", false);
    checker().checkAutomaticallyIfDue();
    // When disabled it stops before storing the date, so the stored date does not claim a check
    // that was not made.
    EXPECT_TRUE(loader.requested.empty());
    EXPECT_EQ(defaults.values.count("LastUpdateCheckDate"), 0u);
}

TEST_F(UpdateCheckerTest, AnAutomaticCheckThatFindsNothingNewerIsSilent) {
    for (std::optional<std::string> body : {std::optional<std::string>("1.2.9"), std::optional<std::string>("1.0"),
                                            std::optional<std::string>(), std::optional<std::string>("")}) {
        // Clearing removes the date stored by the previous pass, which would otherwise keep the
        // next check from being due and leave nothing to answer.
        defaults.values.clear();
        checker().checkAutomaticallyIfDue();
        loader.answer(body);
    }
    EXPECT_TRUE(notifications.posted.empty());
    // Permission is asked for only once there is a notice to show, so a quiet check asks the user
    // nothing.
    EXPECT_EQ(notifications.authorizationRequests, 0);
}

TEST_F(UpdateCheckerTest, RefusedPermissionShowsNoNotice) {
    notifications.granted = false;
    checker().checkAutomaticallyIfDue();
    loader.answer("9.0");
    EXPECT_EQ(notifications.authorizationRequests, 1);
    EXPECT_TRUE(notifications.posted.empty());
}

TEST_F(UpdateCheckerTest, ActivatingTheNoticeOpensTheReleasePage) {
    checker();
    // The handler is set although no check has run in this test, so opening the page does not
    // depend on one. It is given an identifier and acts only on that of its own notice.
    ASSERT_TRUE(notifications.activation);
    notifications.activation("some-other-notice");
    EXPECT_TRUE(workspace.opened.empty());
    notifications.activation("quillvesper-update-available");
    EXPECT_EQ(workspace.opened, std::vector<std::string>{"https://example.org/releases/latest"});
}

}  // namespace
}  // namespace qv::test
