#include "core/claude/ArgumentArea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace qv::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// argc in host byte order, followed by the raw bytes.
std::vector<unsigned char> area(std::int32_t argc, std::string_view rest) {
    std::string raw(sizeof argc, '\0');
    std::memcpy(raw.data(), &argc, sizeof argc);
    raw.append(rest);
    return {raw.begin(), raw.end()};
}

// Parses from a heap block of exactly the data's size, so that a sanitizer sees any overrun.
std::optional<ArgumentArea> parse(const std::vector<unsigned char>& bytes) {
    auto exact = std::make_unique<unsigned char[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
    return parseArgumentArea(exact.get(), bytes.size());
}

struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::optional<ArgumentArea> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ArgumentAreaCases : public ::testing::TestWithParam<Case> {};

TEST_P(ArgumentAreaCases, Parses) { EXPECT_EQ(parse(GetParam().bytes), GetParam().expected); }

const std::string exe = "/Applications/Claude.app/Contents/MacOS/Claude";

INSTANTIATE_TEST_SUITE_P(
    Layouts, ArgumentAreaCases,
    ::testing::Values(
        // The kernel pads the executable path with NULs and appends the environment.
        Case{"typical",
             area(2, exe + "\0\0\0\0"s + exe + "\0--user-data-dir=/Users/me/work app\0PATH=/bin\0HOME=/h\0"s),
             ArgumentArea{exe, {exe, "--user-data-dir=/Users/me/work app"}}},
        Case{"argcZero", area(0, exe + "\0\0"s + exe + "\0"s), ArgumentArea{exe, {}}},
        Case{"argcNegative", area(-3, exe + "\0"s + exe + "\0"s), ArgumentArea{exe, {}}},
        Case{"noTerminatingNul", area(2, exe + "\0"s + exe + "\0--user-data-dir=/x y"s),
             ArgumentArea{exe, {exe, "--user-data-dir=/x y"}}},
        Case{"executablePathToEnd", area(1, exe), ArgumentArea{exe, {}}},
        Case{"multipleNulPadding", area(3, "/e\0\0\0\0a\0\0\0b\0\0c"sv), ArgumentArea{"/e", {"a", "b", "c"}}},
        Case{"argcLargerThanStringsPresent", area(5, "/e\0a\0b\0"sv), ArgumentArea{"/e", {"a", "b"}}},
        Case{"hugeArgc", area(0x7fffffff, "/e\0a\0"sv), ArgumentArea{"/e", {"a"}}},
        Case{"environmentNotRead", area(1, "/e\0/e\0SECRET=1\0"sv), ArgumentArea{"/e", {"/e"}}},
        Case{"emptyExecutablePath", area(1, "\0/e\0a\0"sv), std::nullopt},
        Case{"onlyArgc", area(1, ""sv), std::nullopt},
        Case{"shorterThanArgc", {0x01, 0x00, 0x00}, std::nullopt},
        Case{"empty", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentArea, InvalidUtf8IsReplacedPerMaximalSubpart) {
    // Valid two-, three- and four-byte sequences survive; a stray continuation byte,
    // a truncated sequence, overlong forms, a surrogate and a value past U+10FFFF are replaced.
    const auto parsed = parse(area(4, "/A/\xFF" "Claude\0"
                                      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E\0"
                                      "x\x80y\0"
                                      "\xE2\x82\0"
                                      "\xC0\xAF|\xED\xA0\x80|\xE0\x80\xAF|\xF4\x90\x80\x80\0"sv));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->executablePath, "/A/\uFFFDClaude");
    EXPECT_EQ(parsed->arguments,
              (std::vector<std::string>{"caf\u00E9 \u20AC \U0001D11E", "x\uFFFDy", "\uFFFD",
                                        "\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|"
                                        "\uFFFD\uFFFD\uFFFD\uFFFD"}));
}

TEST(ArgumentArea, EveryTruncationParsesWithinBounds) {
    const auto full = area(3, exe + "\0\0"s + exe + "\0--user-data-dir=/d\xC3\xA9\0--flag\0"s);
    const auto whole = parse(full);
    ASSERT_TRUE(whole);
    for (std::size_t length = 0; length <= full.size(); ++length) {
        const auto parsed = parse({full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)});
        if (length <= 4) {
            EXPECT_FALSE(parsed) << length;
            continue;
        }
        ASSERT_TRUE(parsed) << length;
        EXPECT_FALSE(parsed->executablePath.empty());
        // A cut never invents an argument: at most as many as the whole area holds.
        EXPECT_LE(parsed->arguments.size(), whole->arguments.size()) << length;
    }
}

}  // namespace
}  // namespace qv::test
