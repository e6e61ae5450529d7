#pragma once

#include <optional>
#include <string>

#include "core/claude/DesktopAbilities.h"

namespace qv {

// Reads what the agent's window work depends on, before Qt starts, and chooses Qt's platform
// from it: the agent's window work needs X11, so it runs through XWayland whatever
// QT_QPA_PLATFORM says, wherever an X server answers. Where none does, it starts on Wayland
// (or without any display) and goes without window features, instead of aborting.
namespace SessionProbe {

SessionFacts read();
// Sets QT_QPA_PLATFORM for the facts.
void choosePlatform(const SessionFacts& facts);
// Says on standard error what choosePlatform overrode or what the agent goes without. The
// agent's to say; a command that finishes at once has nothing to go without.
void warnOfLimits(const SessionFacts& facts);
// Why there is nothing to show anything on: neither an X server answers nor a Wayland display is
// named. Absent when there is a display.
std::optional<std::string> noDisplayReason(const SessionFacts& facts);

}  // namespace SessionProbe

}  // namespace qv
