/*
 * Turns the record into JSON and puts it in the data directory in place of the previous file.
 * addLinks changes only the list in memory, so readers see new links after the next write.
 */
#include "StandInRecord.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace qv::standin {

namespace {

template <typename T>
nlohmann::json optionalJson(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

void StandInRecord::addLinks(const std::vector<std::string>& from) {
    for (const std::string& argument : from) {
        // The first seven characters are compared without regard to case, so "CLAUDE:x" is kept
        // too, in its original spelling. A shorter argument gives a shorter string and cannot
        // match.
        std::string scheme = argument.substr(0, 7);
        for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (scheme == "claude:") links.push_back(argument);
    }
}

void StandInRecord::write() const {
    nlohmann::json json = {
        {"pid", pid},
        {"arguments", arguments},
        {"userDataDir", userDataDir},
        {"claudeConfigDir", optionalJson(claudeConfigDir)},
        {"stdoutIsNullDevice", stdoutIsNullDevice},
        {"stderrIsPipe", stderrIsPipe},
        {"blockedSignalsAtStart", blockedSignalsAtStart},
        {"ignoredSignalsAtStart", ignoredSignalsAtStart},
        {"helperPid", helperPid},
        {"helperPids", helperPids},
        {"handedOver", handedOver},
        {"links", links},
        {"window", optionalJson(window)},
        {"dialog", optionalJson(dialog)},
        {"ownFrameMargin", optionalJson(ownFrameMargin)},
        {"captionButtons", captionButtons},
        {"waylandWindow", waylandWindow},
        {"activationTokens", activationTokens},
        {"quitRequests", quitRequests},
        {"recordRequests", recordRequests},
    };
    const std::string path = userDataDir + "/standin.json";
    // Sits in the same directory so that rename can replace the old file in one step; the pid
    // keeps two processes off the same temporary file.
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << json.dump(2) << '\n';
        // When the file cannot be opened, the previous record stays in place.
        if (!out) return;
    }
    std::rename(temporary.c_str(), path.c_str());
}

}  // namespace qv::standin
