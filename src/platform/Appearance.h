#pragma once

#include <functional>

namespace qv {

class Appearance {
public:
    virtual ~Appearance() = default;
    virtual bool isDark() const = 0;
    // Called (possibly off the main thread) whenever the appearance changes.
    virtual void setChangeHandler(std::function<void()> handler) = 0;
};

}  // namespace qv
