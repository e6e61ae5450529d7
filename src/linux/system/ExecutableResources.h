#pragma once

#include <filesystem>

#include "platform/Resources.h"

namespace qv {

// Resource files in one folder: by default the folder of the running executable, so that
// VERSION and COMMIT are read from beside the installed agent.
class ExecutableResources : public Resources {
public:
    ExecutableResources();
    explicit ExecutableResources(std::filesystem::path folder);

    std::optional<std::string> read(const std::string& name) const override;

private:
    std::filesystem::path folder_;  // empty when it could not be found
};

}  // namespace qv
