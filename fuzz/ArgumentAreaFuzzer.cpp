// Parses arbitrary bytes as a process's argument area. Besides not crashing, a parse must yield a
// non-empty executable path, no more arguments than the count announces, and only strings that
// hold valid UTF-8 without NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/claude/ArgumentArea.h"

namespace {

void checkText(const std::string& text) {
    if (text.find('\0') != std::string::npos) __builtin_trap();
    try {
        (void)nlohmann::json(text).dump();  // strict: throws on invalid UTF-8
    } catch (const nlohmann::json::type_error&) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto area = qv::parseArgumentArea(data, size);
    if (!area) return 0;
    std::int32_t argc = 0;
    std::memcpy(&argc, data, sizeof argc);  // a parse implies the count was there
    if (area->executablePath.empty()) __builtin_trap();
    if (area->arguments.size() > static_cast<std::size_t>(argc < 0 ? 0 : argc)) __builtin_trap();
    checkText(area->executablePath);
    for (const auto& argument : area->arguments) checkText(argument);
    return 0;
}
