/*
 * Checks how the owner of a data directory is read from its SingletonLock, a link whose target is
 * a host name, a dash and a pid. One test runs a table of targets, each in a fresh in-memory file
 * tree, against the host comparison and the pid parsing. The other covers a regular file in the
 * link's place and an empty directory path.
 */
#include "core/claude/SingletonLock.h"

#include <gtest/gtest.h>

#include "tests/support/MemoryFiles.h"

namespace qv::test {
namespace {

constexpr const char* dataDir = "/home/u/.config/Claude";

struct Case {
    const char* what;
    // The lock's target; null for no lock at all.
    const char* target;
    // Passed on as this machine's name. With nullopt the host is not compared, so "elsewhere-51"
    // still gives 51.
    std::optional<std::string> host;
    std::optional<Pid> owner;
};

TEST(SingletonLockTest, TheLockNamesItsOwnerOnThisHostOnly) {
    // The host may hold dashes itself: "my-box-7" has to split into "my-box" and 7, so the first
    // dash cannot be the separator.
    const Case cases[] = {
        {"this host", "box-51", "box", 51},
        {"any host when the name is unknown", "elsewhere-51", std::nullopt, 51},
        {"another host", "elsewhere-51", "box", std::nullopt},
        {"a host name that only begins like this one", "box2-51", "box", std::nullopt},
        {"a host name with dashes", "my-box-7", "my-box", 7},
        {"no pid after the dash", "box-", "box", std::nullopt},
        {"no dash at all", "box51", std::nullopt, std::nullopt},
        {"pid zero", "box-0", "box", std::nullopt},
        {"a pid with more after it", "box-51x", "box", std::nullopt},
        {"a pid too large for a pid", "box-99999999999", "box", std::nullopt},
        {"no lock", nullptr, "box", std::nullopt},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        files.addDirectory(dataDir);
        if (c.target) files.addLink(std::string(dataDir) + "/SingletonLock", c.target);
        EXPECT_EQ(SingletonLock::ownerOf(files, dataDir, c.host), c.owner) << c.what;
    }
}

TEST(SingletonLockTest, OnlyALinkIsALock) {
    MemoryFiles files;
    files.addFile(std::string(dataDir) + "/SingletonLock", "box-51");
    EXPECT_EQ(SingletonLock::ownerOf(files, dataDir, "box"), std::nullopt);
    // Without a data directory there is no lock to read, even one at "/SingletonLock".
    files.addLink("/SingletonLock", "box-51");
    EXPECT_EQ(SingletonLock::ownerOf(files, "", "box"), std::nullopt);
}

}  // namespace
}  // namespace qv::test
