// The stand-in's one secondary process ("Claude Helper"): it does nothing but live as
// long as the stand-in that started it.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

int main() {
    const pid_t parent = getppid();
    // Ends with its parent, however the parent ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) return 0;

    sigset_t quit;
    sigemptyset(&quit);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&quit, signal);
    sigprocmask(SIG_BLOCK, &quit, nullptr);

    // A cap of its own, in case it somehow outlives the parent check.
    const char* max = std::getenv("QV_STANDIN_MAX_SECONDS");
    const long seconds = max ? std::strtol(max, nullptr, 10) : 600;
    alarm(static_cast<unsigned>(seconds > 0 ? seconds + 5 : 605));

    int received = 0;
    sigwait(&quit, &received);
    return 0;
}
