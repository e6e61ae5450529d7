#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The little of the shell that launcher scripts and desktop entries' Exec lines need to be read.

// Shell words of one line: quotes removed, $NAME and ${NAME} replaced from `variables`
// (single-quoted text is taken literally). Stops at an unquoted '#' that begins a word,
// and at ';', '&', '|' (recorded in `terminator`, else 0).
std::vector<std::string> shellWords(const std::string& line, const std::map<std::string, std::string>& variables,
                                    char* terminator = nullptr);

// Whether a word is a variable assignment (NAME=value).
bool isAssignment(const std::string& word);

// The program a command line runs: past "exec" and its options, "env", "nohup" and
// assignments; `isExec` tells whether the line replaces the shell.
std::optional<std::string> commandProgram(std::vector<std::string> words, bool& isExec);

}  // namespace qv
