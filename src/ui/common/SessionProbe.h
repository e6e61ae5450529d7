#pragma once

#include "core/claude/DesktopAbilities.h"

namespace qv {

// Reads what the agent's window work depends on, before Qt starts, and chooses Qt's platform
// from it: the agent's window work needs X11, so it runs through XWayland whatever
// QT_QPA_PLATFORM says, wherever an X server answers. Where none does, it starts on Wayland
// (or without any display) and goes without window features, instead of aborting.
namespace SessionProbe {

SessionFacts read();
// Sets QT_QPA_PLATFORM for the facts, and says on standard error what it overrode or gave up.
void choosePlatform(const SessionFacts& facts);

}  // namespace SessionProbe

}  // namespace qv
