/*
 * Derives from the session facts given at construction which window features can work. The facts
 * are reduced to one of three desktop kinds, and the answers about a copy's windows, the added
 * launch arguments and the note for the settings build on that kind. Nothing is read from the
 * system here, so equal facts and inputs give equal answers.
 */
#include "core/claude/DesktopAbilities.h"

namespace qv {

namespace {

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Three names give "A, B and C", two give "A and B", and one stands alone.
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

}  // namespace

DesktopKind DesktopAbilities::kind() const {
    // Outside a Wayland session the kind is x11 even if no X server answered.
    if (!facts_.waylandSession) return DesktopKind::x11;
    return facts_.xDisplay ? DesktopKind::waylandWithXWayland : DesktopKind::waylandWithoutX;
}

bool DesktopAbilities::copyHasX11Windows(const std::optional<std::string>& chosenWindowSystem) const {
    switch (kind()) {
    case DesktopKind::waylandWithoutX:
        return false;
    case DesktopKind::x11:
        // Told to use Wayland where there is none, Chromium falls back to X11.
        return true;
    case DesktopKind::waylandWithXWayland:
        // Electron picks Wayland by itself on a Wayland session ("auto" or nothing said),
        // where it can reach the compositor.
        return chosenWindowSystem == "x11" || !facts_.waylandDisplay;
    }
    return false;
}

std::vector<std::string> DesktopAbilities::launchArguments(bool throughXWayland) const {
    // The option as set is ignored where it makes no difference, so a setting kept from another
    // session adds no argument.
    if (throughXWayland && offersThroughXWayland()) return {ozoneX11Argument};
    return {};
}

std::optional<std::string> DesktopAbilities::settingsNote(const std::vector<std::string>& unreachable,
                                                          bool throughXWayland,
                                                          const std::vector<std::string>& displaced) const {
    std::string note;
    // Without XWayland no copy's windows are within reach, so this general sentence replaces the
    // one that names single profiles. The parts further down are appended independently.
    if (kind() == DesktopKind::waylandWithoutX) {
        note = "This Wayland session has no XWayland, so quillvesper cannot see Claude's windows: "
               "window tags are not shown, and a running profile is brought to the front by starting it again.";
    } else if (!unreachable.empty()) {
        const bool one = unreachable.size() == 1;
        const std::string it = one ? "it" : "them";
        note = "No window tag for " + listed(unreachable) + (one ? ": it runs as a native Wayland window" :
                                                                   ": they run as native Wayland windows") +
               ", which quillvesper cannot place or raise; " + (one ? "it is" : "they are") +
               " brought to the front by starting " + it + " again. ";
        // With the option already on, the profile was started without it taking effect, so a
        // restart from here is enough; otherwise the option must be turned on first.
        note += throughXWayland ? "Quit " + it + " and start " + it + " from quillvesper to run " + it +
                                      " through XWayland."
                                : "Turn on \u201CRun Claude Desktop through XWayland\u201D and start " + it +
                                      " again from quillvesper to give " + it + " a tag.";
    }
    // Each later part adds a separating space only if something precedes it.
    if (!displaced.empty()) {
        if (!note.empty()) note += " ";
        note += displaced.size() == 1
                    ? "The window manager or another program moved the tag of " + displaced.front() +
                          " away from its window, so quillvesper hides it until " + displaced.front() +
                          " starts again."
                    : "The window manager or another program moved the tags of " + listed(displaced) +
                          " away from their windows, so quillvesper hides them until those profiles start again.";
    }
    if (facts_.waylandPlatformRequested && hasWindowFeatures()) {
        if (!note.empty()) note += " ";
        note += "quillvesper itself runs through XWayland although QT_QPA_PLATFORM asks for Wayland: "
                "its window work needs X11.";
    }
    // An empty text becomes an absent value, so callers need not tell an empty note from none.
    if (note.empty()) return std::nullopt;
    return note;
}

}  // namespace qv
