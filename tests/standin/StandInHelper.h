#pragma once

#include <string>
#include <vector>

namespace qv::standin {

// A helper process (started with "--type=..."): the same program, its argument area
// rewritten at once, alive as long as its parent. Every signal that reaches it from
// anyone but its parent is written down in <data dir>/helper-signals, one line
// "<helper pid> <signal> <sender pid>", so a test can tell that nobody else signalled it.
int runHelper(int argc, char** argv, const std::string& dataDir);

// Starts a helper of this program: "--type=<type>", then the data directory argument.
int startHelper(const std::string& type, const std::string& dataDirArgument);

}  // namespace qv::standin
