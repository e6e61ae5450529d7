#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qv {

// One GET of a URL. The completion is called exactly once, possibly on another thread than the
// caller's, with the body of a successful response, or with nothing when the transfer failed or
// the server answered with anything but success.
class UrlLoader {
public:
    using Completion = std::function<void(std::optional<std::string> body)>;

    virtual ~UrlLoader() = default;
    virtual void get(const std::string& url, Completion completion) = 0;
};

}  // namespace qv
