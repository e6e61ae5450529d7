/*
 * Checks how resource files are read by name from one folder, and how that folder is worked out
 * from the path of the executable. Each test builds its own layout in a temporary directory.
 */
#include "linux/system/ExecutableResources.h"

#include <gtest/gtest.h>

#include "tests/support/FileText.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

TEST(ExecutableResourcesTest, ReadsAWholeFileAndNothingForAMissingOrUnreadableOne) {
    TempDir dir;
    writeFile(dir.path() / "VERSION", "1.4.2\n");
    writeFile(dir.path() / "empty", "");
    fs::create_directory(dir.path() / "COMMIT");  // not a file
    const ExecutableResources resources(dir.path());
    EXPECT_EQ(resources.read("VERSION"), std::optional<std::string>("1.4.2\n"));
    // An empty file is present: it gives an empty string, which a caller can tell from the nothing
    // of a missing one.
    EXPECT_EQ(resources.read("empty"), std::optional<std::string>(""));
    EXPECT_EQ(resources.read("COMMIT"), std::nullopt);
    EXPECT_EQ(resources.read("missing"), std::nullopt);
    EXPECT_EQ(ExecutableResources(fs::path()).read("VERSION"), std::nullopt);
}

TEST(ExecutableResourcesTest, TheFolderIsBesideTheExecutableInABuildElseTheInstalledDataFolder) {
    TempDir dir;
    const fs::path build = dir.path() / "build" / "bin";
    writeFile(build / "quillvesper", "");
    writeFile(build / "VERSION", "1.0\n");
    EXPECT_EQ(ExecutableResources::folderFor(build / "quillvesper"), build);

    const fs::path prefix = dir.path() / "usr";
    writeFile(prefix / "bin" / "quillvesper", "");
    writeFile(prefix / "share" / "quillvesper" / "VERSION", "1.1\n");
    // bin holds no VERSION here, so the path goes up from bin to the prefix and down into
    // share/quillvesper.
    EXPECT_EQ(ExecutableResources::folderFor(prefix / "bin" / "quillvesper"), prefix / "share" / "quillvesper");
    EXPECT_EQ(ExecutableResources(ExecutableResources::folderFor(prefix / "bin" / "quillvesper")).read("VERSION"),
              std::optional<std::string>("1.1\n"));
}

}  // namespace
}  // namespace qv::test
