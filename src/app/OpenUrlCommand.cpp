/*
 * Checks the link, offers it to the agent's channel, and only without an answer from there decides
 * in this process through StandaloneLinkOpener. Only that second way needs a display and a
 * QApplication.
 */
#include "app/OpenUrlCommand.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "app/ProcessEnvironment.h"
#include "app/StandaloneLinkOpener.h"
#include "core/links/ClaudeLink.h"
#include "linux/links/LinkChannel.h"
#include "linux/links/LinkChannelClient.h"
#include "ui/common/DesktopApplication.h"

namespace qv::OpenUrlCommand {

namespace {

void say(const std::string& text) { std::fprintf(stderr, "quillvesper: %s\n", text.c_str()); }

// Prints the message as well as choosing the status, so a second call would say it twice.
int exitStatus(const LinkResult& result) {
    switch (result.outcome) {
        case LinkResult::Outcome::handedOver:
        case LinkResult::Outcome::startedDefault:
            return handedOn;
        case LinkResult::Outcome::refused:
            say(result.message);
            return refused;
        case LinkResult::Outcome::declined:
            say("The link was given to no profile.");
            return wentNowhere;
        case LinkResult::Outcome::notStarted:
            say(result.message);
            return wentNowhere;
    }
    return wentNowhere;
}

}  // namespace

int run(int argc, char** argv) {
    if (argc != 3) {
        say("usage: quillvesper --open-url claude://...");
        return refused;
    }
    const std::string link = argv[2];
    if (const auto reason = ClaudeLink::refusal(link)) {
        say(*reason);
        return refused;
    }

    if (const auto path = LinkChannel::socketPath(environmentValue("XDG_RUNTIME_DIR"))) {
        // An answer is final even when it is a refusal; only a missing one falls through to the
        // standalone way.
        if (const auto answer = LinkChannelClient(*path).send(link)) {
            if (answer->accepted) return handedOn;
            say(answer->reason);
            return refused;
        }
    }

    // No agent: the same rules, without its knowledge of which copy was active last.
    if (!hasDisplay()) {
        say("No agent runs and there is no display to choose a profile on.");
        return wentNowhere;
    }
    DesktopApplication application(argc, argv);
    StandaloneLinkOpener opener(application.session());
    const LinkResult result = opener.open(link);
    if (result.outcome == LinkResult::Outcome::handedOver || result.outcome == LinkResult::Outcome::startedDefault) {
        // Done once the copy started has come up or failed, as a profile command is.
        bool settled = false;
        // The callback may run before this call returns. A quit() made before exec() has no
        // effect, so without `settled` the loop would start with nothing left to end it.
        opener.whenStartsSettled([&settled] {
            settled = true;
            QApplication::quit();
        });
        if (!settled) QApplication::exec();
    }
    // A start that failed has been said already, how it failed.
    if (opener.aStartFailed()) return wentNowhere;
    // Reached only when no start failed: a startedDefault whose copy did not come up would
    // otherwise give 0 here.
    return exitStatus(result);
}

}  // namespace qv::OpenUrlCommand
