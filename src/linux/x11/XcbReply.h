#pragma once

#include <cstdlib>
#include <memory>

namespace qv {

// An xcb reply, freed as xcb asks (with free) when it goes out of scope.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace qv
