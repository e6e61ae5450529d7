#pragma once

#include <sys/stat.h>

namespace qv::test {

// Sets the process's umask for the life of the object: the usual 022 lets a folder made without
// a mode of its own be read by everyone, which is what the folder tests must rule out.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

}  // namespace qv::test
