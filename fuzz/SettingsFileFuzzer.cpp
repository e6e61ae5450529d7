// Arbitrary bytes as the settings file. Besides not crashing: a file that parses is written back
// as text that parses to the same entries, and every entry that decodes decodes the same from
// its own encoding (NaN included).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "linux/system/SettingsFileCodec.h"

namespace {

bool same(const qv::DefaultsValue& a, const qv::DefaultsValue& b) {
    if (a.index() != b.index()) return false;
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        return (std::isnan(*x) && std::isnan(y)) || *x == y;
    }
    if (const auto* x = std::get_if<qv::Date>(&a)) {
        const double y = std::get<qv::Date>(b).secondsSince1970;
        return (std::isnan(x->secondsSince1970) && std::isnan(y)) || x->secondsSince1970 == y;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace codec = qv::SettingsFileCodec;
    const auto entries = codec::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!entries) return 0;
    const std::string written = codec::serialize(*entries);
    const auto again = codec::parse(written);
    QV_FUZZ_CHECK(again && *again == *entries);
    QV_FUZZ_CHECK(codec::serialize(*again) == written);
    for (const auto& [key, entry] : entries->items()) {
        const auto value = codec::decode(entry);
        if (!value) continue;
        const auto decodedAgain = codec::decode(codec::encode(*value));
        QV_FUZZ_CHECK(decodedAgain && same(*decodedAgain, *value));
    }
    return 0;
}
