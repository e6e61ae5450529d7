#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "linux/links/LinkChannelFraming.h"

namespace qv {

// Hands one link to the agent over its private channel.
class LinkChannelClient {
public:
    using Answer = LinkChannel::Answer;

    explicit LinkChannelClient(std::string socketPath, std::chrono::milliseconds timeout = std::chrono::seconds(5))
        : socketPath_(std::move(socketPath)), timeout_(timeout) {}

    // The agent's answer; nothing when no agent listens there (or its folder is not private),
    // or it did not take the link within the timeout, so that it never hands it on: the
    // caller then decides alone.
    std::optional<Answer> send(const std::string& link) const;

private:
    std::string socketPath_;
    std::chrono::milliseconds timeout_;
};

}  // namespace qv
