// The helper-process loader over small shell helpers, each given the URL as its last argument.
#include "linux/network/HelperProcessUrlLoader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/QtEventLoop.h"

namespace qv::test {
namespace {

// One helper script and what the loader must make of it. No `body` means the callback gets no
// value, which differs from an empty one.
struct Row {
    const char* name;
    const char* script;  // run by /bin/sh with the URL as $1
    std::optional<std::string> body;
};

// Printed by name: gtest would print the object's bytes, its padding among them.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class HelperProcessUrlLoaderTest : public ::testing::TestWithParam<Row> {};

TEST_P(HelperProcessUrlLoaderTest, AnswersWithTheHelpersOutputOnlyWhenItSucceeded) {
    coreApplication();
    HelperProcessUrlLoader::Limits limits;
    // Lowered so that the rows can reach it: 1000 bytes pass, 5000 do not.
    limits.maximumBodyBytes = 1000;
    // With -c, the shell takes the first word after the script as $0. "helper" fills that place,
    // so the URL the loader appends becomes $1.
    HelperProcessUrlLoader loader("/bin/sh", {"-c", GetParam().script, "helper"}, limits);
    int calls = 0;
    std::optional<std::string> body;
    loader.get("https://example.invalid/VERSION", [&](std::optional<std::string> answer) {
        ++calls;
        body = std::move(answer);
    });
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    EXPECT_EQ(body, GetParam().body);
    EXPECT_EQ(loader.running(), 0u);
    // Keeps the event loop running a little longer, so a second callback for the same request
    // would be counted.
    runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 1);
}

// Output from a helper that fails or is killed is dropped, even though "9.9.9" had already been
// written. An empty success gives an empty body, and NUL bytes count and arrive like others.
INSTANTIATE_TEST_SUITE_P(
    Rows, HelperProcessUrlLoaderTest,
    ::testing::Values(Row{"TheBodyOfASuccess", R"(printf '%s\n1.3.0' "$1")", "https://example.invalid/VERSION\n1.3.0"},
                      Row{"AnEmptySuccess", "exit 0", ""},
                      Row{"AFailureAfterOutput", "printf 9.9.9; exit 1", std::nullopt},
                      Row{"AKilledHelper", "printf 9.9.9; kill -9 $$", std::nullopt},
                      Row{"ABodyOverTheCap", "head -c 5000 /dev/zero", std::nullopt},
                      Row{"ABodyAtTheCap", "head -c 1000 /dev/zero", std::string(1000, '\0')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelperProcessUrlLoaderLimits, AHelperPastTheDeadlineIsKilledAndAnswersNothing) {
    coreApplication();
    HelperProcessUrlLoader::Limits limits;
    limits.deadline = std::chrono::milliseconds(200);
    // exec puts sleep in the shell's place, so killing the helper ends the sleep itself and leaves
    // no grandchild behind.
    HelperProcessUrlLoader loader("/bin/sh", {"-c", "printf 1.0; exec sleep 30", "helper"}, limits);
    // The outer optional says whether the callback ran, the inner one is what it was given.
    std::optional<std::optional<std::string>> answer;
    loader.get("https://example.invalid/", [&](std::optional<std::string> body) { answer = std::move(body); });
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_EQ(loader.running(), 0u);
}

TEST(HelperProcessUrlLoaderLimits, AProgramThatCannotStartAnswersNothingAtOnce) {
    coreApplication();
    HelperProcessUrlLoader loader("/nonexistent/helper", {});
    std::optional<std::optional<std::string>> answer;
    loader.get("https://example.invalid/", [&](std::optional<std::string> body) { answer = std::move(body); });
    // No event loop has run since get(), so the callback must have been called from inside it.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
}

TEST(HelperProcessUrlLoaderLimits, DestroyingTheLoaderEndsItsHelpersWithoutAnswering) {
    coreApplication();
    int calls = 0;
    {
        HelperProcessUrlLoader loader("/bin/sh", {"-c", "exec sleep 30", "helper"});
        loader.get("https://example.invalid/", [&](std::optional<std::string>) { ++calls; });
        EXPECT_EQ(loader.running(), 1u);
    }
    // The loop runs after the loader is gone, which gives a callback still queued its chance to
    // show.
    runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace qv::test
