#pragma once

#include <optional>
#include <string>
#include <variant>

namespace qv {

// A point in time, in seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

// A stored value: text, number, bool or date.
using DefaultsValue = std::variant<std::string, double, bool, Date>;

// Typed values under text keys, persisted across runs.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The stored object, whatever its type; absent when nothing is stored.
    virtual std::optional<DefaultsValue> object(const std::string& key) const = 0;
    virtual void set(const std::string& key, const DefaultsValue& value) = 0;

    // Typed reads: absent when nothing is stored or the stored value has another type.
    std::optional<std::string> string(const std::string& key) const { return as<std::string>(key); }
    std::optional<double> number(const std::string& key) const { return as<double>(key); }
    std::optional<bool> boolean(const std::string& key) const { return as<bool>(key); }
    std::optional<Date> date(const std::string& key) const { return as<Date>(key); }

private:
    template <typename T>
    std::optional<T> as(const std::string& key) const {
        auto value = object(key);
        if (!value) return std::nullopt;
        if (const T* typed = std::get_if<T>(&*value)) return *typed;
        return std::nullopt;
    }
};

}  // namespace qv
