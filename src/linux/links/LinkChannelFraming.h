#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::LinkChannel {

// The bytes of a request (see LinkChannel): the link's length, 4 bytes in network order, then
// the link.
std::string encodeRequest(std::string_view link);

struct RequestRead {
    enum class State {
        incomplete,  // more bytes are needed
        tooLong,     // the announced length is past maximumRequest; nothing more is read
        complete,    // `link` holds the request's link; bytes after it are not part of it
    };
    State state = State::incomplete;
    std::string link;
};
// What the bytes received so far hold.
RequestRead readRequest(std::string_view received);

struct Answer {
    bool accepted = false;
    // The agent's reason when it refused.
    std::string reason;
};
// The bytes of an answer.
std::string encodeAnswer(const std::optional<std::string>& refusal);
// The answer in the bytes received up to the end; nothing when they are not one.
std::optional<Answer> readAnswer(std::string_view reply);

}  // namespace qv::LinkChannel
