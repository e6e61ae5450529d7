#include "app/ProfileCommand.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "app/ProcessEnvironment.h"
#include "app/ProfileRequest.h"
#include "app/RunningAgent.h"
#include "app/StandaloneProfiles.h"
#include "core/profiles/ProfileError.h"
#include "linux/links/AgentCommand.h"
#include "ui/common/DesktopApplication.h"
#include "ui/common/SessionProbe.h"

namespace qv::ProfileCommand {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "quillvesper: %s\n", message.c_str());
    return Invocation::failed;
}

// The default stands for start; run() keeps list away from here, as it has no verb.
AgentCommand::Verb verbOf(Invocation::Action action) {
    switch (action) {
        case Invocation::Action::alongside:
            return AgentCommand::Verb::alongside;
        case Invocation::Action::close:
            return AgentCommand::Verb::close;
        default:
            return AgentCommand::Verb::start;
    }
}

int list(StandaloneProfiles& profiles) {
    const auto listing = profiles.list();
    if (listing.error) return fail(*listing.error);
    // One profile per line, name and state separated by a tab, so that scripts can split it.
    for (const auto& info : listing.infos)
        std::printf("%s\t%s\n", info.profile.name.c_str(), info.running ? "running" : "stopped");
    return 0;
}

// Does what the agent would have done, and waits for it in the event loop.
int perform(StandaloneProfiles& profiles, const Invocation& invocation) {
    const auto listing = profiles.list();
    if (listing.error) return fail(*listing.error);
    const auto entry = profiles.actions().entryNamed(invocation.profile);
    if (!entry) return fail(ProfileError::notFound(invocation.profile).errorDescription());

    // Done once the request is answered and, for a start, its copy has come up or failed.
    bool finished = false;
    const auto done = [&finished, &profiles] {
        profiles.whenStartsSettled([&finished] {
            finished = true;
            QApplication::quit();
        });
    };
    ProfileRequest::carryOut(verbOf(invocation.action), *entry, profiles.actions(), profiles.liveState(), done);
    if (!finished) QApplication::exec();
    return profiles.aStartFailed() ? Invocation::failed : 0;
}

}  // namespace

int run(const Invocation& invocation, int argc, char** argv) {
    if (invocation.action == Invocation::Action::list) {
        // Listing reads files and the process table, and shows nothing: no window system is
        // started, so that nothing of one is said either.
        QCoreApplication application(argc, argv);
        StandaloneProfiles profiles(SessionProbe::read());
        return list(profiles);
    }
    // An unknown name is the first thing wrong with the command, whatever else is.
    if (!StandaloneProfiles::exists(invocation.profile))
        return fail(ProfileError::notFound(invocation.profile).errorDescription());
    const AgentCommand command{verbOf(invocation.action), invocation.profile};
    if (const auto answer = RunningAgent::handOver(command.encode()))
        return answer->accepted ? 0 : fail(answer->reason);
    if (!hasDisplay()) return fail("No agent runs and there is no display to start Claude on.");
    DesktopApplication application(argc, argv);
    StandaloneProfiles profiles(application.session());
    return perform(profiles, invocation);
}

}  // namespace qv::ProfileCommand
