// Arbitrary texts as published versions. Besides not crashing: "is newer" is a strict order
// (never of a version and itself, never both ways, transitive, and being neither newer nor older
// is transitive too), and a version with ".0" added is neither newer nor older than it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "core/update/UpdateChecker.h"

namespace {

bool newer(const std::string& a, const std::string& b) { return qv::UpdateChecker::isNewer(a, b); }
bool level(const std::string& a, const std::string& b) { return !newer(a, b) && !newer(b, a); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string a = input.ConsumeRandomLengthString(64);
    const std::string b = input.ConsumeRandomLengthString(64);
    const std::string c = input.ConsumeRemainingBytesAsString();
    QV_FUZZ_CHECK(!newer(a, a));
    QV_FUZZ_CHECK(!(newer(a, b) && newer(b, a)));
    if (newer(a, b) && newer(b, c)) QV_FUZZ_CHECK(newer(a, c));
    if (level(a, b) && level(b, c)) QV_FUZZ_CHECK(level(a, c));
    QV_FUZZ_CHECK(level(a, a + ".0"));
    return 0;
}
