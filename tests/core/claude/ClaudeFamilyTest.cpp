/*
 * Checks which folder layouts count as a Chromium program's. Each row of the table lays entries
 * into an in-memory file system of its own, then the one question is asked about the folder.
 * Accepted layouts stand beside near misses, such as an archive that is a folder or a pack one
 * level down.
 */
#include "core/claude/ClaudeFamily.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/MemoryFiles.h"

namespace qv::test {
namespace {

constexpr const char* folder = "/opt/App";

struct Case {
    const char* what;
    std::function<void(MemoryFiles&)> lay;
    bool chromium;
};

TEST(ClaudeFamilyTest, AChromiumProgramFolderHoldsAnAppArchiveOrASnapshotWithResourcePacks) {
    // Returns a step that runs only when the row is tried, so the name is captured by value and
    // outlives this call.
    const auto file = [](const std::string& name) {
        return [name](MemoryFiles& files) { files.addFile(std::string(folder) + "/" + name, "x"); };
    };
    const auto both = [](auto first, auto second) {
        return [first, second](MemoryFiles& files) { first(files), second(files); };
    };
    const Case cases[] = {
        {"Electron's app archive", file("resources/app.asar"), true},
        {"a V8 snapshot and a resource pack", both(file("snapshot_blob.bin"), file("resources.pak")), true},
        {"the context snapshot and a resource pack", both(file("v8_context_snapshot.bin"), file("chrome_100.pak")), true},
        {"a snapshot alone", file("snapshot_blob.bin"), false},
        {"resource packs alone", file("resources.pak"), false},
        {"a snapshot and a folder named like a pack",
         both(file("snapshot_blob.bin"), [](MemoryFiles& files) { files.addDirectory(std::string(folder) + "/x.pak"); }),
         false},
        {"a snapshot and a pack one folder down", both(file("snapshot_blob.bin"), file("locales/en.pak")), false},
        {"the app archive as a folder",
         [](MemoryFiles& files) { files.addDirectory(std::string(folder) + "/resources/app.asar"); }, false},
        {"a snapshot and a hidden file named only \".pak\"", both(file("snapshot_blob.bin"), file(".pak")), false},
    };
    for (const Case& c : cases) {
        MemoryFiles files;
        // The folder exists in every row, so a false answer comes from what lies in it, not from
        // its absence.
        files.addDirectory(folder);
        c.lay(files);
        EXPECT_EQ(ClaudeFamily::isChromiumProgramFolder(files, folder), c.chromium) << c.what;
    }
    // An empty path must answer false too.
    MemoryFiles none;
    EXPECT_FALSE(ClaudeFamily::isChromiumProgramFolder(none, "")) << "no folder at all";
}

}  // namespace
}  // namespace qv::test
