#include "linux/system/ExecutableResources.h"

#include "linux/system/PosixFiles.h"

namespace qv {

namespace {

// The resources are one-line files (the version, the commit): anything far larger is not one.
constexpr std::size_t maximumResourceBytes = 64 * 1024;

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
    if (folder_.empty()) return std::nullopt;
    auto result = PosixFiles::read(folder_ / name, maximumResourceBytes);
    if (result.status != Files::ReadStatus::read) return std::nullopt;
    return std::move(result.contents);
}

}  // namespace qv
