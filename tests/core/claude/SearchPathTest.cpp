#include "core/common/SearchPath.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

TEST(SearchPathTest, TakesTheAbsoluteEntriesInOrder) {
    using List = std::vector<std::string>;
    const std::vector<std::pair<std::string, List>> cases{
        {"/usr/local/bin:/usr/bin:/bin", {"/usr/local/bin", "/usr/bin", "/bin"}},
        {"/a", {"/a"}},
        {"", {}},
        {":", {}},
        {"/a::/b:", {"/a", "/b"}},       // empty entries name the working directory: left out
        {"bin:./x:/c", {"/c"}},          // so do relative ones
        {"/with space:/b", {"/with space", "/b"}},
        {"/a:/a", {"/a", "/a"}},         // as written, repeats included
    };
    for (const auto& [list, directories] : cases) EXPECT_EQ(searchPathDirectories(list), directories) << list;
}

}  // namespace
}  // namespace qv::test
