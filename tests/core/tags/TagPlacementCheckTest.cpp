/*
 * Checks the judgement of whether a panel stands where it was last told to stand. A requested
 * frame is stored first, and readings of the panel are then compared with it, giving in place,
 * moved or pending.
 */
#include <gtest/gtest.h>

#include "core/tags/RectMath.h"
#include "core/tags/TagPlacementCheck.h"

namespace qv::test {
namespace {

using Verdict = TagPlacementCheck::Verdict;

TEST(TagPlacementCheckTest, NothingIsJudgedBeforeAFrameHasBeenGiven) {
    const TagPlacementCheck check;
    EXPECT_EQ(check.judge({makeRect(10, 20, 60, 13), true}), Verdict::pending);
}

// The tolerance applies to origin and size separately and includes two itself. The second case is
// off by 1.5, 2, 2 and 2 and passes, although its right edge is 3.5 away. A reading not marked
// current stays pending wherever it lies.
TEST(TagPlacementCheckTest, AReadingIsJudgedAgainstTheLatestFrameWithinTwoPixels) {
    const Rect put = makeRect(100, 200, 60, 13);
    const struct {
        const char* what;
        PanelPlacement reading;
        Verdict verdict;
    } cases[] = {
        {"exactly there", {put, true}, Verdict::inPlace},
        {"rounded or scaled, two pixels off at most", {makeRect(101.5, 198, 62, 11), true}, Verdict::inPlace},
        {"three pixels to the right", {makeRect(103, 200, 60, 13), true}, Verdict::moved},
        {"across the screen", {makeRect(640, 400, 60, 13), true}, Verdict::moved},
        {"in place but resized, as a manager's smallest floating size", {makeRect(100, 200, 75, 50), true},
         Verdict::moved},
        {"elsewhere, read while the frame was on its way", {makeRect(640, 400, 60, 13), false}, Verdict::pending},
        {"in place, read while the frame was on its way", {put, false}, Verdict::pending},
    };
    TagPlacementCheck check;
    check.requested(put);
    for (const auto& c : cases) EXPECT_EQ(check.judge(c.reading), c.verdict) << c.what;
}

// A new request replaces the earlier one, so a panel found at the earlier frame counts as moved.
TEST(TagPlacementCheckTest, OnlyTheLatestFrameCounts) {
    TagPlacementCheck check;
    const Rect before = makeRect(100, 200, 60, 13), now = makeRect(300, 250, 60, 13);
    check.requested(before);
    check.requested(now);
    EXPECT_EQ(check.judge({now, true}), Verdict::inPlace);
    // Current, yet where the frame before put it: something put it back there.
    EXPECT_EQ(check.judge({before, true}), Verdict::moved);
}

}  // namespace
}  // namespace qv::test
