#pragma once

#include <string>
#include <vector>

namespace qv {

// `quillvesper --fetch-url URL`: one GET, the body on standard output, exit status 0 when the
// server answered with success, 1 otherwise (also for an answer larger than a version file can
// be), 2 at once for an address that is not http or https. The download itself runs in its own small program,
// quillvesper-fetch-url (QtUrlLoader: https with verified certificates, limits on time and size),
// which the agent starts for each update check: only that program maps Qt Network and the TLS
// library, never the agent. The command hands over to it.
namespace FetchUrlCommand {

// Whether the command line asks for this command.
bool isRequested(int argc, char** argv);
// Replaces this process with the helper; returns only when that fails.
int run(int argc, char** argv);
// What the agent starts for a download: the helper, found once from this executable's place
// (beside it in the build tree, in <prefix>/libexec/quillvesper when installed), and the
// arguments before the URL.
std::string program();
std::vector<std::string> arguments();

}  // namespace FetchUrlCommand

}  // namespace qv
