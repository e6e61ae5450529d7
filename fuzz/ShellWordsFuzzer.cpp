// Reads arbitrary lines as launcher scripts and Exec keys are read. Besides not crashing: words
// quoted as a shell quotes them (single quotes, or double quotes with \ before " \ $ `) read back
// as exactly those words, whatever bytes they hold; a line stops only at ; & or |. A Flatpak
// launcher's run line, when one is read, names an application and no option as it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "core/claude/FlatpakExport.h"
#include "core/claude/ShellWords.h"

namespace {

std::string singleQuoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string doubleQuoted(const std::string& word) {
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::map<std::string, std::string> variables{{input.ConsumeRandomLengthString(16), input.ConsumeRandomLengthString(64)},
                                                       {"HERE", "/opt/claude"}};

    // Any line.
    const std::string line = input.ConsumeRandomLengthString(512);
    char terminator = 'x';
    const auto words = qv::shellWords(line, variables, &terminator);
    QV_FUZZ_CHECK(terminator == 0 || terminator == ';' || terminator == '&' || terminator == '|');
    bool isExec = false;
    if (const auto program = qv::commandProgram(words, isExec)) {
        QV_FUZZ_CHECK(std::find(words.begin(), words.end(), *program) != words.end());
        QV_FUZZ_CHECK(!isExec || words.front() == "exec");
    }

    if (const auto run = qv::FlatpakExport::runOf(line)) {
        QV_FUZZ_CHECK(!run->appId.empty() && run->appId.front() != '-');
    }

    // Quoted words, any bytes in them.
    std::vector<std::string> quotedWords;
    std::string joined;
    while (input.remaining_bytes() > 0 && quotedWords.size() < 8) {
        std::string word = input.ConsumeRandomLengthString(64);
        joined += (joined.empty() ? "" : input.ConsumeBool() ? " " : " \t ");
        joined += input.ConsumeBool() ? singleQuoted(word) : doubleQuoted(word);
        quotedWords.push_back(std::move(word));
    }
    char end = 'x';
    QV_FUZZ_CHECK(qv::shellWords(joined, variables, &end) == quotedWords);
    QV_FUZZ_CHECK(end == 0);
    return 0;
}
