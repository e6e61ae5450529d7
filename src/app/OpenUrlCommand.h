#pragma once

namespace qv {

// `quillvesper --open-url URL`: hands one claude: link to the copy of Claude it belongs to.
// To the running agent over its private channel when there is one (the agent knows which
// copy was active last), else decided here alone, and then done once the copy it started has
// come up or failed (said on standard error, as a profile command says it). Exit status: 0 when
// the link was handed on, 1 when it went nowhere (given to nobody, or Claude did not start), 2
// when the command line or the link was refused.
namespace OpenUrlCommand {

inline constexpr int handedOn = 0;
inline constexpr int wentNowhere = 1;
inline constexpr int refused = 2;

int run(int argc, char** argv);

}  // namespace OpenUrlCommand

}  // namespace qv
