#include "core/profiles/ProfileFileCodec.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qv::test {
namespace {

// The layout has two-space indents, a space on both sides of the colon, "code" before "desktop"
// and no newline at the end.
TEST(ProfileFileCodecTest, EncodesTheDefaultLayoutByteForByte) {
    const std::string expected =
        "{\n"
        "  \"paths\" : {\n"
        "    \"code\" : \"data/work/code\",\n"
        "    \"desktop\" : \"data/work/app\"\n"
        "  }\n"
        "}";
    EXPECT_EQ(ProfileFileCodec::encode({"data/work/code", "data/work/app"}), expected);
}

TEST(ProfileFileCodecTest, EscapesWhatJsonNeedsAndLeavesSlashesAndUtf8Alone) {
    // The literal is split after \x01 because "c" is a hex digit: unsplit, \x01c would be read as
    // the single character 0x1C.
    const ProfileFile file{
        "/a \"q\" back\\slash\ttab\nline\x01"
        "ctl",
        "~/Caf\xC3\xA9/\xE6\x97\xA5"};
    const std::string bytes = ProfileFileCodec::encode(file);
    EXPECT_NE(bytes.find(R"("code" : "/a \"q\" back\\slash\ttab\nline\u0001ctl",)"), std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("\"desktop\" : \"~/Caf\xC3\xA9/\xE6\x97\xA5\"\n"), std::string::npos) << bytes;
    EXPECT_EQ(ProfileFileCodec::decode(bytes), file);
    // Any JSON reader agrees.
    const auto parsed = nlohmann::json::parse(bytes);
    EXPECT_EQ(parsed["paths"]["code"], file.code);
}

TEST(ProfileFileCodecTest, RefusesToEncodeTextThatIsNotUtf8) {
    // The JSON library's default error handler is strict and throws while serialising, so no
    // damaged text comes back.
    EXPECT_THROW(ProfileFileCodec::encode({"bad\xFF", "ok"}), nlohmann::json::type_error);
}

// The input is a C string, so a case cannot contain a NUL byte.
struct DecodeCase {
    const char* label;
    const char* bytes;
    std::optional<ProfileFile> expected;
};

// Printed by its label: gtest would print the object's bytes, its padding among them.
void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.label; }

class ProfileFileDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ProfileFileDecodeTest, Decodes) {
    EXPECT_EQ(ProfileFileCodec::decode(GetParam().bytes), GetParam().expected) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileDecodeTest,
    ::testing::Values(
        DecodeCase{"compact", R"({"paths":{"code":"c","desktop":"d"}})", ProfileFile{"c", "d"}},
        DecodeCase{"extra keys at both levels",
                   R"({"v":2,"paths":{"desktop":"d","code":"c","colour":"red"}})", ProfileFile{"c", "d"}},
        DecodeCase{"escapes", R"({"paths":{"code":"\/x\u00e9","desktop":""}})",
                   ProfileFile{"/x\xC3\xA9", ""}},
        DecodeCase{"desktop missing", R"({"paths":{"code":"c"}})", std::nullopt},
        DecodeCase{"code missing", R"({"paths":{"desktop":"d"}})", std::nullopt},
        DecodeCase{"code not a string", R"({"paths":{"code":1,"desktop":"d"}})", std::nullopt},
        DecodeCase{"desktop null", R"({"paths":{"code":"c","desktop":null}})", std::nullopt},
        DecodeCase{"paths not an object", R"({"paths":["c","d"]})", std::nullopt},
        DecodeCase{"paths missing", R"({"code":"c","desktop":"d"})", std::nullopt},
        DecodeCase{"top level an array", R"([{"paths":{"code":"c","desktop":"d"}}])", std::nullopt},
        DecodeCase{"trailing garbage", R"({"paths":{"code":"c","desktop":"d"}} x)", std::nullopt},
        DecodeCase{"truncated", R"({"paths":{"code":"c","desk)", std::nullopt},
        DecodeCase{"not UTF-8", "{\"paths\":{\"code\":\"c\xFF\",\"desktop\":\"d\"}}", std::nullopt},
        DecodeCase{"not JSON", "code=c\ndesktop=d\n", std::nullopt}, DecodeCase{"empty", "", std::nullopt}));

}  // namespace
}  // namespace qv::test
