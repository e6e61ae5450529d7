#pragma once

#include <string>
#include <vector>

#include "core/claude/ClaudeInstallation.h"

namespace qv {

class Files;

// Whether an installation is Claude Desktop, or at least a program of its family, as far as
// one can tell on Linux without running it. The agent starts what it accepts for every
// profile and signals its processes, so anything else is refused.
namespace ClaudeFamily {

// True for a known layout: an AppImage, a bundle, or a place Claude Desktop's packages and
// the Nix profile install it (`knownPlaces`, as installationCandidates lists them); and for
// a program that lies in a Chromium or Electron program folder: resource packs (*.pak) and a
// V8 snapshot beside it, or resources/app.asar.
bool accepts(Files& files, const ClaudeInstallation& installation, const std::vector<std::string>& knownPlaces);

// Whether the program lies in a Chromium or Electron program folder.
bool isChromiumProgramFolder(Files& files, const std::string& folder);

// Whether the chosen path, what is started or the program is named like Claude Desktop.
// A program of the family that is not is accepted only once the user confirms it.
bool isNamedLikeClaude(const ClaudeInstallation& installation);

}  // namespace ClaudeFamily

}  // namespace qv
