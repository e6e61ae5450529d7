/*
 * Keeps settings in a map, where a key without an entry reads as nullopt.
 */
#pragma once

#include <map>

#include "platform/UserDefaults.h"

namespace qv::test {

class FakeUserDefaults : public UserDefaults {
public:
    std::optional<DefaultsValue> object(const std::string& key) const override {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void set(const std::string& key, const DefaultsValue& value) override {
        values[key] = value;
        // Storing the same value again counts too; entries the test puts straight into `values` do
        // not.
        ++writes;
    }

    std::map<std::string, DefaultsValue> values;
    int writes = 0;
};

}  // namespace qv::test
