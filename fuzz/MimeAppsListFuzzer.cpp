// Arbitrary texts as a mimeapps.list, with a default removed for an arbitrary type. Besides not
// crashing: no default for the type is left in [Default Applications]; only such lines go, every
// other line stays in its order; a second removal changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "linux/links/MimeAppsList.h"
#include "linux/system/KeyFileLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string type = input.ConsumeBool() ? "x-scheme-handler/claude" : input.ConsumeRandomLengthString(32);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string kept = qv::withoutDefaultApplication(text, type);
    QV_FUZZ_CHECK(qv::withoutDefaultApplication(kept, type) == kept);
    QV_FUZZ_CHECK(kept.empty() || kept.back() == '\n');
    const auto before = qv::fuzz::lines(text);
    const auto after = qv::fuzz::lines(kept);
    std::size_t next = 0;
    bool inDefaults = false;
    for (const auto& line : before) {
        const auto read = qv::readKeyFileLine(line);
        if (read.kind == qv::KeyFileLine::Kind::group) inDefaults = read.group == "Default Applications";
        const bool chosen = inDefaults && read.kind == qv::KeyFileLine::Kind::entry && read.key == type;
        if (chosen) continue;
        QV_FUZZ_CHECK(next < after.size() && after[next] == line);
        ++next;
    }
    QV_FUZZ_CHECK(next == after.size());
    return 0;
}
