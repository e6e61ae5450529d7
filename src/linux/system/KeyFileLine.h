#pragma once

#include <string>
#include <string_view>

namespace qv {

// One line of a key file (a desktop entry, mimeapps.list) as their readers take it: white space
// (spaces, tabs, a carriage return) around the line, a key and a value does not count.
struct KeyFileLine {
    enum class Kind {
        ignored,  // empty, a comment, or without "="
        group,    // "[name]": `group` holds the name
        entry,    // "key=value": `key` and `value` hold them
    };
    Kind kind = Kind::ignored;
    std::string group;
    std::string key;
    std::string value;
};
KeyFileLine readKeyFileLine(std::string_view line);

}  // namespace qv
