// Focusing a copy of the stand-in through the real accessibility and workspace backends,
// checked by what the window manager says afterwards.

#include <algorithm>
#include <chrono>

#include "DesktopFixture.h"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Each test gets a copy running, calls claude.focus with a callback, and then polls observer, so
// success is judged by the window's real state as well as by what the callback was told. One test
// passes a profile whose window already exists, the other a pid whose window has yet to appear.
// Window changes arrive asynchronously, so the checks on them wait in runUntil with a time limit.
class FocusTest : public DesktopTest {
protected:
    struct Copy {
        ResolvedProfile profile;
        xcb_window_t window = XCB_NONE;
    };

    // A failed launch is only an EXPECT here, so the helper still returns; the test checks window
    // against XCB_NONE before using it.
    Copy runningCopy(const std::string& name) {
        Copy copy{createProfile(name, homePath() + "/" + name + "/code", homePath() + "/" + name + "/app")};
        EXPECT_TRUE(claude.launch(copy.profile));
        copy.window = waitForManagedWindow(copy.profile.appDir);
        return copy;
    }

    // The stacking list runs from bottom to top, so its last entry is the topmost window. The
    // empty check must come first, as back() on an empty vector is undefined.
    bool isOnTop(xcb_window_t window) {
        const auto stacking = observer.stackingList();
        return !stacking.empty() && stacking.back() == window;
    }
};

TEST_F(FocusTest, FocusingAMinimizedCopyRestoresRaisesAndActivatesItsWindow) {
    const Copy work = runningCopy("work");
    const Copy other = runningCopy("other");
    ASSERT_NE(work.window, XCB_NONE);
    ASSERT_NE(other.window, XCB_NONE);

    // The user minimizes work and goes on in the other copy.
    observer.iconify(work.window);
    // Without this wait, focus could run before the window is minimized, and the checks below
    // would prove no restoring.
    ASSERT_TRUE(runUntil([&] { return observer.isHidden(work.window) && !observer.isViewable(work.window); }, 5s));
    observer.activate(other.window);
    ASSERT_TRUE(runUntil([&] { return observer.activeWindow() == other.window && isOnTop(other.window); }, 5s));

    std::vector<bool> results;
    claude.focus(work.profile, [&](bool found) { results.push_back(found); });
    // The window was there at the first look, so the outcome is known before focus returns.
    EXPECT_EQ(results, std::vector{true});

    EXPECT_TRUE(runUntil(
        [&] {
            return !observer.isHidden(work.window) && observer.isViewable(work.window) &&
                   observer.wmState(work.window) == 1u && isOnTop(work.window) &&
                   observer.activeWindow() == work.window;
        },
        5s))
        << "hidden " << observer.isHidden(work.window) << ", viewable " << observer.isViewable(work.window)
        << ", on top " << isOnTop(work.window) << ", active window " << observer.activeWindow() << " (work's is "
        << work.window << ")";
    // The loop runs on so that a second call of the callback, which would be wrong, has time to
    // show up in the count.
    runFor(300ms);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(FocusTest, ACopyWhoseWindowAppearsLateIsFocusedAtTheLookThatFollows) {
    const ResolvedProfile late = createProfile("late", homePath() + "/late/code", homePath() + "/late/app");
    // Written before the launch, so that the setting is in place when the copy starts.
    control(late.appDir, "delay-window-ms", "1000");
    ASSERT_TRUE(claude.launch(late));
    const pid_t pid = waitForRecord(late.appDir, [](const nlohmann::json& r) { return r.contains("pid"); })["pid"];

    std::vector<bool> results;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration after{};
    claude.focus(pid, [&](bool found) {
        results.push_back(found);
        after = std::chrono::steady_clock::now() - start;
    });
    // Still empty after focus has returned: the first look found no window, and the callback has
    // to come from the event loop.
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(runUntil([&] { return !results.empty(); }, 5s));

    EXPECT_EQ(results, std::vector{true});
    EXPECT_LT(after, 2s);
    const auto window = record(late.appDir).value()["window"].get<xcb_window_t>();
    EXPECT_TRUE(runUntil([&] { return observer.activeWindow() == window; }, 3s));
}

}  // namespace
}  // namespace qv::test
