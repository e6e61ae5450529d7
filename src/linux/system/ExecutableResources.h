#pragma once

#include <filesystem>

#include "platform/Resources.h"

namespace qv {

// Resource files in one folder: by default that of the running executable.
class ExecutableResources : public Resources {
public:
    ExecutableResources();
    explicit ExecutableResources(std::filesystem::path folder);

    // Where an executable's resources lie: beside it when VERSION is there (the build tree),
    // else <prefix>/share/quillvesper for an executable installed in <prefix>/bin.
    static std::filesystem::path folderFor(const std::filesystem::path& executable);

    std::optional<std::string> read(const std::string& name) const override;

private:
    std::filesystem::path folder_;  // empty when it could not be found
};

}  // namespace qv
