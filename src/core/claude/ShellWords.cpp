/*
 * Splits a command line into words by a small set of shell rules, and picks out the program such
 * words would start. One pass handles quotes, backslashes, variables and comments, and ends at the
 * first separator outside quotes, so only the first command's words come back. The program is then
 * the first word left after exec with its options, env, nohup and assignments are skipped.
 */
#include "core/claude/ShellWords.h"

#include <algorithm>
#include <cctype>

namespace qv {

std::vector<std::string> shellWords(const std::string& line, const std::map<std::string, std::string>& variables,
                                    char* terminator) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from `word` being empty: '' yields an empty word, while a run of blanks yields
    // none.
    bool inWord = false;
    char quote = 0;
    // On success `i` is left on the reference's last character, because the loop steps past it:
    // for $HOME/x at 0, `end` is 5 and `i` becomes 4, so the slash is read next. On false `i` is
    // unchanged and the dollar sign is taken literally.
    auto expand = [&](std::size_t& i) {
        std::size_t start = i + 1;
        std::string name;
        if (start < line.size() && line[start] == '{') {
            const std::size_t close = line.find('}', start);
            if (close == std::string::npos) return false;
            name = line.substr(start + 1, close - start - 1);
            i = close;
        } else {
            std::size_t end = start;
            while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
                ++end;
            if (end == start) return false;
            name = line.substr(start, end - start);
            i = end - 1;
        }
        // An unknown name adds nothing. A value is appended whole, so blanks or quotes inside it
        // neither split the word nor quote.
        if (const auto it = variables.find(name); it != variables.end()) word += it->second;
        inWord = true;
        return true;
    };
    if (terminator) *terminator = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == '\'') {
            if (c == '\'') quote = 0;
            else word += c;
            continue;
        }
        if (quote == '"') {
            if (c == '"') quote = 0;
            else if (c == '$' && expand(i)) continue;
            else if (c == '\\' && i + 1 < line.size()) word += line[++i];
            else word += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '#' && !inWord) {
            // Only at the start of a word: a#b stays one word.
            break;
        } else if (c == ';' || c == '&' || c == '|') {
            if (terminator) *terminator = c;
            break;
        } else if (c == '$' && expand(i)) {
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

bool isAssignment(const std::string& word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals),
                       [](unsigned char c) { return std::isalnum(c) || c == '_'; }) &&
           !std::isdigit(static_cast<unsigned char>(word[0]));
}

std::optional<std::string> commandProgram(std::vector<std::string> words, bool& isExec) {
    std::size_t i = 0;
    isExec = false;
    if (i < words.size() && words[i] == "exec") {
        isExec = true;
        ++i;
        while (i < words.size() && words[i].starts_with('-')) {
            // This option takes a value, so two words are skipped: exec -a foo bar gives bar.
            if (words[i] == "-a") ++i;  // the name given as argument 0
            ++i;
        }
    }
    while (i < words.size() && (words[i] == "env" || isAssignment(words[i]) || words[i] == "nohup")) ++i;
    // The index can pass the end, as when -a is the last word.
    if (i >= words.size()) return std::nullopt;
    return words[i];
}

}  // namespace qv
