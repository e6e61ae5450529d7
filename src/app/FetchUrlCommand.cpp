#include "app/FetchUrlCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "app/BuildSettings.h"

namespace qv::FetchUrlCommand {

namespace {

constexpr std::string_view option = "--fetch-url";
constexpr const char* helperName = "quillvesper-fetch-url";
// No address, or more than one: told at once, as the helper tells an address it does not fetch.
constexpr int refusedStatus = 2;

std::string helperPath() {
    namespace fs = std::filesystem;
    std::error_code error;
    // The kernel's link to this executable still names its folder after an update has replaced
    // the file (it then ends in " (deleted)").
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return helperName;
    const fs::path folder = self.parent_path();
    if (fs::exists(folder / helperName, error)) return (folder / helperName).string();
    return (folder / build::kHelperFolderFromAgent / helperName).lexically_normal().string();
}

}  // namespace

bool isRequested(int argc, char** argv) { return argc >= 2 && argv[1] == option; }

int run(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillvesper --fetch-url URL\n");
        return refusedStatus;
    }
    const std::string helper = program();
    char* helperArgv[] = {const_cast<char*>(helper.c_str()), argv[2], nullptr};
    ::execv(helper.c_str(), helperArgv);
    std::fprintf(stderr, "quillvesper: cannot start %s: %s\n", helper.c_str(), std::strerror(errno));
    return 1;
}

std::string program() {
    static const std::string path = helperPath();
    return path;
}

std::vector<std::string> arguments() { return {}; }

}  // namespace qv::FetchUrlCommand
