// Reads arbitrary argument areas as /proc/<pid>/cmdline holds them, in both of Chromium's forms.
// Besides not crashing: splitting loses no byte; a helper never carries a data directory; and a
// copy started for a profile with any link that is accepted is identified as exactly that
// profile's copy, before and after Chromium joins its arguments into one string.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "core/claude/CommandLine.h"
#include "core/links/ClaudeLink.h"

namespace {

const std::string executable = "/opt/Claude/claude";

std::string withoutNul(std::string text) {
    std::erase(text, '\0');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string directory = "/" + withoutNul(input.ConsumeRandomLengthString(128));
    const std::string link = input.ConsumeRandomLengthString(128);
    const bool withHelperMark = input.ConsumeBool();
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    // Any area: split and joined again, it is the bytes without the last terminator.
    const auto area = qv::CommandLine::split(bytes);
    std::string again;
    for (std::size_t i = 0; i < area.size(); ++i) {
        if (i) again += '\0';
        again += area[i];
    }
    std::string_view expected(bytes);
    if (expected.ends_with('\0')) expected.remove_suffix(1);
    QV_FUZZ_CHECK(again == expected);
    const auto ownsAny = [](const std::string&) { return true; };
    for (const auto& reader : {qv::CommandLine::LockCheck(ownsAny), qv::CommandLine::LockCheck()}) {
        const auto identity = qv::CommandLine::identify(area, executable, reader);
        QV_FUZZ_CHECK(!identity.helper || !identity.userDataDir);
        // The same area after Chromium's rewrite into one string.
        std::string text = executable;
        for (std::size_t i = 1; i < area.size(); ++i) text += " " + withoutNul(area[i]);
        const auto rewritten = qv::CommandLine::identify({text, "", ""}, executable, reader);
        QV_FUZZ_CHECK(!rewritten.helper || !rewritten.userDataDir);
    }

    // A copy of a profile, started with an accepted link, as the agent starts it.
    if (qv::ClaudeLink::refusal(link)) return 0;
    const std::vector<std::string> started{executable, "--user-data-dir=" + directory, link};
    const auto ownsThisLock = [&](const std::string& candidate) { return candidate == directory; };
    const qv::ProcessIdentity copy{false, directory};
    QV_FUZZ_CHECK(qv::CommandLine::identify(started, executable, ownsThisLock) == copy);
    const std::string joined = executable + " --user-data-dir=" + directory + " " + link;
    QV_FUZZ_CHECK(qv::CommandLine::identify({joined, "", ""}, executable, ownsThisLock) == copy);
    // Its helpers, marked first as Chromium marks them, are helpers without a directory.
    if (withHelperMark) {
        const qv::ProcessIdentity helper{true, std::nullopt};
        QV_FUZZ_CHECK(qv::CommandLine::identify({executable, "--type=renderer", "--user-data-dir=" + directory, link},
                                                executable, ownsThisLock) == helper);
        QV_FUZZ_CHECK(qv::CommandLine::identify({executable + " --type=renderer --user-data-dir=" + directory + " " + link},
                                                executable, ownsThisLock) == helper);
    }
    return 0;
}
