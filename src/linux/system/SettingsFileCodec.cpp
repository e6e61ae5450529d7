/*
 * Translates settings values to and from JSON objects that carry a type name beside the value, and
 * whole documents to and from text. Decoding judges each entry alone and gives nothing for one
 * that does not fit, while parsing rejects the text as a whole.
 */
#include "linux/system/SettingsFileCodec.h"

#include <cmath>

using nlohmann::json;

namespace qv::SettingsFileCodec {

namespace {

// JSON has no NaN or infinity; those are stored as text so that the file always reads back.
json encodeNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

// Takes whole numbers as well as fractions, so 5 reads as 5.0. Comparing a value of another kind
// with these texts is simply false, so it ends as absent.
std::optional<double> decodeNumber(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (value == "nan") return std::nan("");
    if (value == "inf") return HUGE_VAL;
    if (value == "-inf") return -HUGE_VAL;
    return std::nullopt;
}

}  // namespace

json encode(const DefaultsValue& value) {
    struct Visitor {
        json operator()(const std::string& text) const { return {{"type", "text"}, {"value", text}}; }
        json operator()(double number) const { return {{"type", "number"}, {"value", encodeNumber(number)}}; }
        json operator()(bool flag) const { return {{"type", "bool"}, {"value", flag}}; }
        json operator()(const Date& date) const {
            return {{"type", "date"}, {"value", encodeNumber(date.secondsSince1970)}};
        }
    };
    return std::visit(Visitor{}, value);
}

std::optional<DefaultsValue> decode(const json& entry) {
    // Both keys must be present before the lookups below, because operator[] on a const JSON
    // object does not handle a missing key.
    if (!entry.is_object() || !entry.contains("type") || !entry.contains("value")) return std::nullopt;
    const json& type = entry["type"];
    const json& value = entry["value"];
    if (type == "text" && value.is_string()) return value.get<std::string>();
    if (type == "bool" && value.is_boolean()) return value.get<bool>();
    if (type == "number") {
        if (auto number = decodeNumber(value)) return *number;
    }
    if (type == "date") {
        if (auto seconds = decodeNumber(value)) return Date{*seconds};
    }
    return std::nullopt;
}

std::optional<json> parse(std::string_view text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // next check covers it along with valid JSON such as an array.
    json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) return std::nullopt;
    return document;
}

std::string serialize(const json& entries) {
    // Keys and texts come from the program itself; anything that is not UTF-8 is replaced, not fatal.
    return entries.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace qv::SettingsFileCodec
