#pragma once

#include "app/Invocation.h"

namespace qv {

// `--start`, `--alongside`, `--close` and `--list`. A profile command is handed to the running
// agent when there is one (it does it as its menu would, and tells a start that fails in a
// notice, as it tells one for a link: the request came from another program); otherwise it is
// done here, through the same backends, and ends once the requests it made are answered. The
// list is read here in both cases, from the same profiles and process table the agent reads.
// Exit status: 0 when done, Invocation::failed with a message on standard error otherwise.
namespace ProfileCommand {

int run(const Invocation& invocation, int argc, char** argv);

}  // namespace ProfileCommand

}  // namespace qv
