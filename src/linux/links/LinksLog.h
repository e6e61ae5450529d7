#pragma once

#include <QLoggingCategory>

namespace qv {
// "quillvesper.links": the private channel for claude: links. Warnings only unless QT_LOGGING_RULES turns on more.
Q_DECLARE_LOGGING_CATEGORY(linksLog)
}  // namespace qv
