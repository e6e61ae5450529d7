/*
 * Keeps the default handler of each type in memory, so a choice made through the interface can be
 * read back or inspected by the test. A refused change returns false before it touches any record.
 */
#pragma once

#include <map>
#include <vector>

#include "platform/SchemeHandlers.h"

namespace qv::test {

// The desktop's choices in a map; every change fails while `fails` is set.
class FakeSchemeHandlers : public SchemeHandlers {
public:
    std::optional<std::string> defaultHandler(const std::string& type) override {
        const auto it = handlers.find(type);
        if (it == handlers.end()) return std::nullopt;
        return it->second;
    }
    bool setDefaultHandler(const std::string& type, const std::string& entry) override {
        if (fails) return false;
        handlers[type] = entry;
        return true;
    }
    // Clearing a type that has no handler succeeds too.
    bool clearDefaultHandler(const std::string& type) override {
        if (fails) return false;
        handlers.erase(type);
        return true;
    }
    bool ensureOwnEntry(const std::string& entry) override {
        if (fails) return false;
        // Asking twice for the same entry records it twice.
        ensured.push_back(entry);
        return true;
    }
    std::map<std::string, std::string> handlers;
    std::vector<std::string> ensured;
    bool fails = false;
};

}  // namespace qv::test
