#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

// How Claude Desktop is installed: what the agent starts, and how its main process
// is told apart from everything else in the process table.
enum class InstallationKind {
    executable,       // the program itself, or a symbolic link to it
    execWrapper,      // a script that replaces itself with the program (exec)
    forkingLauncher,  // a script that starts the program as its child and waits
    appImage,         // an AppImage: the program runs from a fresh mount at every start
    bundle,           // an application bundle: <path>/Contents/MacOS/Claude
};

struct ClaudeInstallation {
    InstallationKind kind = InstallationKind::executable;
    // As found or chosen; this is what "ClaudeAppPath" remembers.
    std::string path;
    // What the agent starts.
    std::string launchPath;
    // The program the main process runs, with symbolic links resolved, as the kernel
    // reports it. Empty for an AppImage, whose program lies in a new mount each start.
    std::string executable;
    // The program runs in a Flatpak sandbox: `executable` is its path there, not on this system.
    bool sandboxed = false;

    // Whether a process running this executable (as the kernel reports it) may be one of
    // this installation's. For an AppImage only the mount is checked here; the process's
    // APPIMAGE variable decides.
    bool mayRunExecutable(const std::string& reported) const;
    // For an AppImage: whether an APPIMAGE value names this image.
    bool isThisImage(const std::string& appImageVariable) const;
    // For an AppImage, when a process's APPIMAGE cannot be read (a longer rewritten argument
    // area runs on over the environment's strings): whether the mount the program lies in
    // is named as the runtime names this image's mounts, ".mount_" + the first six
    // characters of the image's file name + six random ones.
    bool mountFitsImage(const std::string& reported) const;

    friend bool operator==(const ClaudeInstallation&, const ClaudeInstallation&) = default;
};

// Inspects a path as a possible installation: a bundle folder, an AppImage, a desktop
// entry (its Exec), an executable, a symbolic link to one, or a script that execs or
// starts one. `searchPath` is where a command without a slash is looked up.
// Absent when the path holds no real executable.
std::optional<ClaudeInstallation> inspectInstallation(const std::string& path,
                                                      const std::vector<std::string>& searchPath);

// Where Claude Desktop is looked for, in order, after the remembered choice: the official
// package (its launcher, then its program folder), the community package, `claude-desktop` in
// each folder of `searchPath`, an unpacked archive in /opt/claude* (any case), AppImages in
// ~/Applications and ~/.local/bin, Flatpak's exported launchers (the user's, then the system's),
// the Nix profile, then the bundle in /Applications and ~/Applications.
// `systemRoot` is prefixed to the system-wide places ("" on a real system).
std::vector<std::string> installationCandidates(const std::string& systemRoot, const std::string& home,
                                                const std::vector<std::string>& searchPath);

}  // namespace qv
