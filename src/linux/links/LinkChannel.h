#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// The agent's private channel for claude: links: a stream socket in a folder of the
// user's runtime directory that only the user may enter, and an owner check of every
// peer on top. One request per connection: the link's length (4 bytes, network order)
// and its bytes. The agent answers "refused:" and the reason, then ends; or "ready" when it
// will take the link. The sender then says "go", and only then does the agent hand the link
// on: a sender that gave up waiting says nothing, so the link is handed on once, by whichever
// side still holds it. (An agent of an earlier version answers "accepted", then ends, once it
// has taken the link itself.)
namespace LinkChannel {

inline constexpr std::size_t maximumRequest = 64 * 1024;
inline constexpr const char* ready = "ready";
inline constexpr const char* go = "go";
inline constexpr const char* accepted = "accepted";
inline constexpr const char* refusedPrefix = "refused:";

// <runtime dir>/quillvesper/links; nothing without an absolute runtime directory.
std::optional<std::string> socketPath(const std::optional<std::string>& runtimeDirectory);

// Whether the folder is a directory (not a link) owned by this user that nobody else may use.
bool isPrivateFolder(const std::string& folder);

// The folder made if missing; false when it exists and is not private.
bool makePrivateFolder(const std::string& folder);

}  // namespace LinkChannel

}  // namespace qv
