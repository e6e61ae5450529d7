/*
 * Copies a key file's text line by line, leaving out the entries for one type while the latest
 * group header read was [Default Applications].
 */
#include "linux/links/MimeAppsList.h"

#include <algorithm>

#include "core/common/KeyFileLine.h"

namespace qv {

std::string withoutDefaultApplication(std::string_view text, std::string_view type) {
    std::string kept;
    bool inDefaults = false;
    for (std::size_t start = 0; start < text.size();) {
        // Without a final line break, find gives npos and min makes it text.size(); start then
        // passes the end and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        const KeyFileLine line = readKeyFileLine(raw);
        if (line.kind == KeyFileLine::Kind::group) inDefaults = line.group == "Default Applications";
        if (inDefaults && line.kind == KeyFileLine::Kind::entry && line.key == type) continue;
        kept.append(raw);
        kept += '\n';
    }
    return kept;
}

}  // namespace qv
