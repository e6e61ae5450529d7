/*
 * Turns a FailedStart into text for an alert, a notification or a command's error output. title
 * and explanation make the wording, and the three forms only arrange it, so a change in either
 * shows in all of them. Nothing is kept between calls.
 */
#include "core/claude/FailedStartReport.h"

namespace qv {

namespace {

std::string howItEnded(const ProcessEnd& end) {
    // A signal takes precedence over an exit status. Signal 11 with the name SIGSEGV reads "it was
    // ended by signal 11 (SIGSEGV)"; without a name the brackets are left out.
    if (end.signal) {
        std::string text = "it was ended by signal " + std::to_string(*end.signal);
        if (!end.signalName.empty()) text += " (" + end.signalName + ")";
        return text;
    }
    return "it exited with status " + std::to_string(end.exitStatus.value_or(0));
}

std::string whatHappened(const FailedStart& failed) {
    switch (failed.kind) {
    case FailedStart::Kind::notStarted:
        return failed.program + " could not be run: " + failed.error + ".";
    case FailedStart::Kind::endedAtOnce:
        // This kind must carry an end: it is dereferenced without a check.
        return failed.program + " ended right after it started: " + howItEnded(*failed.end) + ".";
    case FailedStart::Kind::neverClaude:
        // Here the end may be absent, which means the program still runs, and the text then asks
        // whether it is the right program.
        if (failed.end)
            return failed.program + " started no Claude Desktop window process, and " + howItEnded(*failed.end) + ".";
        return failed.program + " is running but started no Claude Desktop window process. Is it Claude Desktop?";
    }
    return {};
}

}  // namespace

std::string FailedStartReport::title(const FailedStart& failed) {
    return "Claude Desktop didn't start for " + failed.profile;
}

std::string FailedStartReport::explanation(const FailedStart& failed) {
    std::string text = whatHappened(failed);
    // Without error lines the heading is left out too.
    if (failed.lastErrorLines.empty()) return text;
    text += "\n\nThe last it wrote:";
    // The break goes before each line, so the text does not end in one.
    for (const auto& line : failed.lastErrorLines) text += "\n" + line;
    return text;
}

std::string FailedStartReport::commandText(const FailedStart& failed) {
    return "quillvesper: " + title(failed) + ": " + explanation(failed);
}

AlertDescription FailedStartReport::alert(const FailedStart& failed) {
    AlertDescription alert;
    alert.style = AlertStyle::warning;
    alert.messageText = title(failed);
    alert.informativeText = explanation(failed);
    return alert;
}

NotificationRequest FailedStartReport::notification(const FailedStart& failed) {
    // One notice a profile: a second failure replaces the first.
    return {std::string(notificationIdentifier) + "." + failed.profile, title(failed), explanation(failed)};
}

}  // namespace qv
