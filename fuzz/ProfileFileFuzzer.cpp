// Decodes arbitrary bytes as a profile file; whatever decodes must survive an encode/decode round
// trip unchanged, and encoding must be a fixed point.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/profiles/ProfileFileCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto file = qv::ProfileFileCodec::decode(bytes);
    if (!file) return 0;
    // Decoded text is valid UTF-8, so encoding it must not throw.
    const std::string encoded = qv::ProfileFileCodec::encode(*file);
    const auto again = qv::ProfileFileCodec::decode(encoded);
    if (!again || *again != *file) __builtin_trap();
    if (qv::ProfileFileCodec::encode(*again) != encoded) __builtin_trap();
    return 0;
}
