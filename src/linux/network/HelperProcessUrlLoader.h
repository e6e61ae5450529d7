#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/UrlLoader.h"

namespace qv {

// Runs each GET in a short-lived helper process, so what a TLS transfer loads (the TLS library,
// certificates, the network threads) ends with the helper instead of staying in this process
// for the rest of its life. The helper is `program` with `arguments` and then the URL; it
// writes the body to its standard output and exits with status 0 on success. Its output is
// read on the main thread's event loop, up to `maximumBodyBytes`; a helper still running after
// `deadline` is killed. Completions run on the main thread; none runs after the loader is
// destroyed, which kills and reaps every helper still running.
class HelperProcessUrlLoader : public QObject, public UrlLoader {
public:
    struct Limits {
        std::chrono::milliseconds deadline{60000};
        std::int64_t maximumBodyBytes = 64 * 1024;
    };

    HelperProcessUrlLoader(std::string program, std::vector<std::string> arguments);
    HelperProcessUrlLoader(std::string program, std::vector<std::string> arguments, Limits limits);
    ~HelperProcessUrlLoader() override;

    void get(const std::string& url, Completion completion) override;

    // Helpers started and not yet reaped.
    std::size_t running() const { return transfers_.size(); }

private:
    struct Transfer;
    void finish(Transfer* transfer, bool killed);

    std::string program_;
    std::vector<std::string> arguments_;
    Limits limits_;
    std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace qv
