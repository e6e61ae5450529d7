#pragma once

#include "linux/system/PosixFiles.h"

namespace qv::test {

// The real small-file backend: the tests that keep profiles on a temporary home read and write
// them as the agent does.
inline Files& systemFiles() {
    static PosixFiles files;
    return files;
}

}  // namespace qv::test
