#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UserDefaults.h"

namespace qv {

// The settings file's form: one JSON object, each entry a value with its type,
//
//   { "ClaudeAppPath" : { "type" : "text", "value" : "/opt/Claude/claude" }, ... }
//
// NaN and the infinities, which JSON lacks, stored as the texts "nan", "inf" and "-inf".
namespace SettingsFileCodec {

nlohmann::json encode(const DefaultsValue& value);
// Nothing for an entry that does not decode: an unknown type, a value of the wrong kind.
std::optional<DefaultsValue> decode(const nlohmann::json& entry);

// The file's entries; nothing when the text is not a JSON object.
std::optional<nlohmann::json> parse(std::string_view text);
// The file's text for the entries, indented, ending with a line break.
std::string serialize(const nlohmann::json& entries);

}  // namespace SettingsFileCodec

}  // namespace qv
