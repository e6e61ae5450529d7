#pragma once

#include <string>
#include <vector>

namespace qv {

// `quillvesper --fetch-url URL`: the helper process of the update check. One GET over Qt
// Network (QtUrlLoader: https with verified certificates, limits on time and size); the body
// goes to standard output, and the exit status is 0 when the server answered with success,
// 1 otherwise (also for an answer larger than a version file can be). An address that is not
// http or https is refused at once, with a message and status 2. The agent starts it for each
// check, so the TLS library and the network threads never stay in the agent.
namespace FetchUrlCommand {

// Whether the command line asks for this command.
bool isRequested(int argc, char** argv);
int run(int argc, char** argv);
// What the agent starts it with: this program and the arguments before the URL.
std::string program();
std::vector<std::string> arguments();

}  // namespace FetchUrlCommand

}  // namespace qv
