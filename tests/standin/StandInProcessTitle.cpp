/*
 * Builds a one-line process title and writes it over the memory that held the argument strings.
 * The title must be built first, because writing it destroys the text argv points to. When it
 * needs more room, the environment is copied away and the strings directly behind the arguments
 * are overwritten too.
 */
#include "StandInProcessTitle.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace qv::standin {

std::string chromiumTitle(int argc, char** argv) {
    std::error_code error;
    std::string title = std::filesystem::read_symlink("/proc/self/exe", error).string();
    for (int i = 1; i < argc; ++i) title.append(" ").append(argv[i]);
    return title;
}

void setProcessTitle(int argc, char** argv, const std::string& title) {
    if (argc < 1) return;
    char* const begin = argv[0];
    char* const argumentsEnd = argv[argc - 1] + std::strlen(argv[argc - 1]) + 1;
    // The environment's strings follow the arguments; they are room as well.
    char* end = argumentsEnd;
    std::size_t inArea = 0;
    // Only strings lying back to back count; the first entry stored elsewhere ends the run.
    for (char** entry = environ; *entry && *entry == end; ++entry, ++inArea) end += std::strlen(*entry) + 1;
    // Arguments "app" and "-x" take 4 + 3 = 7 bytes: a title of 6 characters fits with its NUL,
    // one of 7 does not.
    if (title.size() + 1 > static_cast<std::size_t>(argumentsEnd - begin) && inArea > 0) {
        // Moved out of the way, for the life of the process.
        std::size_t count = 0;
        while (environ[count]) ++count;
        auto* moved = new char*[count + 1];
        for (std::size_t i = 0; i < count; ++i) moved[i] = strdup(environ[i]);
        moved[count] = nullptr;
        environ = moved;
    } else {
        end = argumentsEnd;
    }
    const std::size_t room = static_cast<std::size_t>(end - begin);
    // A title longer than the room is cut, so that a final NUL always remains.
    const std::size_t length = std::min(title.size(), room - 1);
    std::memcpy(begin, title.data(), length);
    std::memset(begin + length, 0, room - length);
}

}  // namespace qv::standin
