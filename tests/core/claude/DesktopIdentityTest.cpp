#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/claude/DesktopIdentity.h"
#include "tests/support/FakeUserDefaults.h"

namespace qv::test {
namespace {

// What a desktop-file id (and a D-Bus name) allows: dot-separated elements of ASCII letters,
// digits, "-" and "_", none empty or beginning with a digit.
bool validDesktopId(const std::string& id) {
    if (id.empty() || id.size() > 255) return false;
    std::size_t start = 0;
    int elements = 0;
    while (true) {
        const std::size_t end = std::min(id.find('.', start), id.size());
        if (end == start || (id[start] >= '0' && id[start] <= '9')) return false;
        for (std::size_t i = start; i < end; ++i) {
            const char c = id[i];
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '_';
            if (!ok) return false;
        }
        ++elements;
        if (end == id.size()) break;
        start = end + 1;
    }
    return elements >= 2;
}

TEST(DesktopIdentityTest, EveryNameHasAValidIdOfItsOwn) {
    struct Case {
        std::string name;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"work", "quillvesper.claude-work"},
        {"client-2", "quillvesper.claude-client-2"},
        {"2024", "quillvesper.claude-2024"},
        {"my work", "quillvesper.claude-my_20work"},
        {"a.b", "quillvesper.claude-a_2Eb"},
        {"..", "quillvesper.claude-_2E_2E"},
        {"Work", "quillvesper.claude-_57ork"},  // never equal to "work", even compared without case
        {"under_score", "quillvesper.claude-under_5Fscore"},
        {"_57ork", "quillvesper.claude-_5F57ork"},  // an escape's look-alike stays apart from "Work"
        {"\xC3\xA9t\xC3\xA9", "quillvesper.claude-_C3_A9t_C3_A9"},      // "été"
        {"\xE6\x97\xA5\xE6\x9C\xAC", "quillvesper.claude-_E6_97_A5_E6_9C_AC"},  // "日本"
        {"$(rm -rf ~)", "quillvesper.claude-_24_28rm_20-rf_20_7E_29"},
        {"a;b`c'd\"e\\f", "quillvesper.claude-a_3Bb_60c_27d_22e_5Cf"},
        {"x\ny=1", "quillvesper.claude-x_0Ay_3D1"},
        {"%f %u", "quillvesper.claude-_25f_20_25u"},
        {"../../etc", "quillvesper.claude-_2E_2E_2F_2E_2E_2Fetc"},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = DesktopIdentity::applicationId(c.name);
        EXPECT_EQ(id, c.id);
        EXPECT_TRUE(validDesktopId(id));
        EXPECT_EQ(DesktopIdentity::applicationId(c.name), id);  // the same on every start
        // Compared without regard to case, as some docks compare, no two ids meet.
        std::string folded = id;
        for (char& ch : folded) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(seen.insert(folded).second);
    }
}

TEST(DesktopIdentityTest, ALongNameIsCutShortIntoAnIdNoOtherNameHas) {
    const std::string longest(250, 'a');
    const std::string escapes(250, ' ');  // each byte three characters: cut inside would break an escape
    std::set<std::string> ids;
    for (const std::string& name : {longest, longest.substr(0, 249) + "b", escapes, escapes.substr(0, 249) + "!",
                                    std::string(DesktopIdentity::maximumIdLength, 'a')}) {
        const std::string id = DesktopIdentity::applicationId(name);
        SCOPED_TRACE(id);
        EXPECT_LE(id.size(), DesktopIdentity::maximumIdLength);
        EXPECT_TRUE(validDesktopId(id));
        EXPECT_EQ(id.rfind("quillvesper.claude-", 0), 0u);
        // A cut id ends in "__" and eight hex digits, after whole escapes only.
        const std::size_t mark = id.find("__");
        ASSERT_NE(mark, std::string::npos);
        EXPECT_EQ(mark + 10, id.size());
        const std::string body = id.substr(0, mark);
        const std::size_t lastEscape = body.rfind('_');
        if (lastEscape != std::string::npos) {
            EXPECT_EQ(lastEscape + 3, body.size());
        }
        EXPECT_TRUE(ids.insert(id).second);
    }
    // An id that fits is never cut, however near the limit.
    const std::string fits(DesktopIdentity::maximumIdLength - std::string("quillvesper.claude-").size(), 'a');
    EXPECT_EQ(DesktopIdentity::applicationId(fits), "quillvesper.claude-" + fits);
}

TEST(DesktopIdentityTest, TheDefaultProfileAndAProfileWithTheOptionOffHaveNone) {
    FakeUserDefaults defaults;
    DesktopIdentity identity(defaults);
    EXPECT_EQ(identity.applicationIdFor("work"), "quillvesper.claude-work");
    EXPECT_EQ(identity.applicationIdFor("default"), std::nullopt);
    EXPECT_EQ(identity.applicationIdFor("Default"), "quillvesper.claude-_44efault");
    identity.setEnabled(false);
    EXPECT_EQ(identity.applicationIdFor("work"), std::nullopt);
    // A stored value of another type reads as the default, on.
    defaults.set(DesktopIdentity::enabledKey, std::string("no"));
    EXPECT_EQ(identity.applicationIdFor("work"), "quillvesper.claude-work");
}

}  // namespace
}  // namespace qv::test
