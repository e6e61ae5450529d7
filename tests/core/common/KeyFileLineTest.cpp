/*
 * Pins down how key-file text is read, through a lookup of one value and through a walk over the
 * entries. The lookup cases vary group headers, white space, comments and malformed lines around
 * one wanted key. The walk hands each entry to a callback with the group it stands in, and the
 * callback's result decides whether reading goes on.
 */
#include "core/common/KeyFileLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qv {
namespace {

// The first value of a key in a group, as the desktop's own key-file reader finds it.
TEST(KeyFileLineTest, TheValueOfAKeyIsTheFirstInItsGroupReadAsTheDesktopReadsIt) {
    struct Case {
        const char* description;
        std::string text;
        // nullopt means the key was not found; an empty string means it was. "Exec=" followed by
        // "Exec=b" gives "", as the first entry wins even when empty.
        std::optional<std::string> value;  // of "Exec" in "Desktop Entry"
    };
    const std::vector<Case> cases = {
        {"plain", "[Desktop Entry]\nExec=a\n", "a"},
        {"the first of two", "[Desktop Entry]\nExec=a\nExec=b\n", "a"},
        {"the group's again, later", "[Other]\nExec=x\n[Desktop Entry]\nName=n\n[Other]\nExec=y\n[Desktop Entry]\nExec=b",
         "b"},
        {"white space and carriage returns", " \t[Desktop Entry] \r\n\t Exec =  a b \r\n", "a b"},
        {"an empty value", "[Desktop Entry]\nExec=\nExec=b\n", ""},
        {"the value's own '='", "[Desktop Entry]\nExec=a=b\n", "a=b"},
        {"before any header", "Exec=a\n[Desktop Entry]\n", std::nullopt},
        {"a comment", "[Desktop Entry]\n# Exec=a\n", std::nullopt},
        {"a localised key", "[Desktop Entry]\nExec[de]=a\n", std::nullopt},
        {"a header with more after it", "[Desktop Entry] x\nExec=a\n", std::nullopt},
        {"after a broken header", "[Desktop Entry]\n[Desktop Entry\nExec=a\n", std::nullopt},
        {"a line without '='", "[Desktop Entry]\nExec\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(keyFileValue(c.text, "Desktop Entry", "Exec"), c.value) << c.description;
}

TEST(KeyFileLineTest, EveryEntryIsHandedOverInOrderWithItsGroupUntilTheReaderStops) {
    std::vector<std::string> seen;
    forEachKeyFileEntry("a=1\n[G]\nb=2\n\n# c=3\n[H]\nc=3\nd=4\ne=5\n",
                        [&seen](const std::string& group, const KeyFileLine& entry) {
                            seen.push_back(group + ":" + entry.key + "=" + entry.value);
                            // False stops the walk, but only after d has been recorded; e=5 is
                            // never handed over.
                            return entry.key != "d";
                        });
    // a=1 stands before any header, so its group name is empty.
    EXPECT_EQ(seen, (std::vector<std::string>{":a=1", "G:b=2", "H:c=3", "H:d=4"}));
}

}  // namespace
}  // namespace qv
