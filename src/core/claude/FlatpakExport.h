#pragma once

#include <optional>
#include <string>

#include "core/claude/ClaudeInstallation.h"

namespace qv::FlatpakExport {

// What an exported Flatpak launcher runs: `flatpak run [options] <app id>`, the command given
// by --command= (empty: the application's own).
struct Run {
    std::string appId;
    std::string command;
};

// The `flatpak run` line of a launcher script's first bytes, if it has one.
std::optional<Run> runOf(const std::string& scriptHead);

// The installation behind an exported launcher at `path` that runs `run`. The application's
// files lie in the deployment the export belongs to and are seen as /app inside its sandbox,
// which is where the kernel reports its program to lie. The launcher is started as it is and
// the program becomes its descendant. Absent when the deployment holds no such program.
std::optional<ClaudeInstallation> inspect(const std::string& path, const Run& run);

}  // namespace qv::FlatpakExport
