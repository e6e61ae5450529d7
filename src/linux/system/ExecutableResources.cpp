/*
 * Serves whole resource files by name from one folder, which is settled at construction, either
 * passed in or derived from the path of the running executable. If that path cannot be resolved,
 * the folder stays empty and every read yields nothing.
 */
#include "linux/system/ExecutableResources.h"

#include <fstream>
#include <iterator>

namespace qv {

namespace {

std::filesystem::path runningExecutable() {
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable;
}

}  // namespace

std::filesystem::path ExecutableResources::folderFor(const std::filesystem::path& executable) {
    if (executable.empty()) return {};
    const auto beside = executable.parent_path();
    std::error_code error;
    if (std::filesystem::exists(beside / "VERSION", error)) return beside;
    // For /opt/q/bin/app with no VERSION in /opt/q/bin, this gives /opt/q/share/quillvesper.
    return beside.parent_path() / "share" / "quillvesper";
}

ExecutableResources::ExecutableResources() : folder_(folderFor(runningExecutable())) {}

ExecutableResources::ExecutableResources(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<std::string> ExecutableResources::read(const std::string& name) const {
    // Joined to an empty folder, the name would resolve against the working directory instead.
    if (folder_.empty()) return std::nullopt;
    const auto path = folder_ / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return contents;
}

}  // namespace qv
