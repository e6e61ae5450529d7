/*
 * Checks two helpers behind the list of profiles: the height of the table for a number of rows,
 * and what a selected row means for removal. Both work on plain values, so no window or store is
 * needed.
 */
#include <gtest/gtest.h>

#include "core/manage/ProfileListLayout.h"
#include "core/manage/ProfileSelection.h"

namespace qv::test {
namespace {

TEST(ProfileListLayoutTest, TableShowsThreeToEightRows) {
    // A row takes 24 and 2 is fixed, so 4 rows give 4 * 24 + 2 = 98. Fewer than 3 rows count as 3
    // and more than 8 as 8.
    const std::pair<int, int> cases[] = {{0, 74},  {1, 74},  {3, 74},  {4, 98},  {5, 122},
                                         {6, 146}, {7, 170}, {8, 194}, {9, 194}, {40, 194}};
    for (auto [count, height] : cases) EXPECT_EQ(ProfileListLayout::tableHeight(count), height) << count;
}

// Sets a pid only for a running profile, so that flag and pid agree.
ProfileInfo info(const std::string& name, bool running = false) {
    return {{name, "/h/" + name + "/code", "/h/" + name + "/app"},
            running,
            running ? std::optional<Pid>(7) : std::nullopt};
}

TEST(ProfileSelectionTest, FollowsTheSelectedRow) {
    const std::vector<ProfileInfo> infos{info("default", true), info("work")};

    EXPECT_EQ(ProfileSelection::forRow(infos, -1), ProfileSelection{});
    EXPECT_EQ(ProfileSelection::forRow(infos, 2), ProfileSelection{})
        << "a row beyond the list is no selection";
    EXPECT_EQ(ProfileSelection::forRow({}, 0), ProfileSelection{});

    const auto builtIn = ProfileSelection::forRow(infos, 0);
    EXPECT_EQ(builtIn.selected, infos[0]);
    EXPECT_FALSE(builtIn.removeEnabled);

    const auto work = ProfileSelection::forRow(infos, 1);
    EXPECT_EQ(work.selected, infos[1]);
    EXPECT_TRUE(work.removeEnabled);

    // The comparison is exact: only the built-in name is protected.
    EXPECT_TRUE(ProfileSelection::forRow({info("Default")}, 0).removeEnabled);
}

}  // namespace
}  // namespace qv::test
