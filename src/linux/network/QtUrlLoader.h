#pragma once

#include <QNetworkAccessManager>

#include <chrono>
#include <cstdint>

#include "platform/UrlLoader.h"

namespace qv {

// GET requests over Qt Network: http and https only, certificates verified, redirects followed
// up to a few hops and never from https to http, a time limit on a stalled transfer, an overall
// time limit on the whole request (redirects and a server that sends a byte now and then
// included) and a cap on the body. Completions run on the main thread; none runs after the
// loader is destroyed.
class QtUrlLoader : public UrlLoader {
public:
    struct Limits {
        std::chrono::milliseconds transferTimeout{15000};
        std::chrono::milliseconds overallTimeout{30000};
        std::int64_t maximumBodyBytes = 64 * 1024;
        int maximumRedirects = 5;
    };

    QtUrlLoader();
    explicit QtUrlLoader(Limits limits);

    // Whether the address is one it fetches: a valid http or https URL. Any other completes
    // with nothing at once, inside get().
    static bool fetches(const std::string& url);

    void get(const std::string& url, Completion completion) override;

private:
    Limits limits_;
    QNetworkAccessManager manager_;
};

}  // namespace qv
