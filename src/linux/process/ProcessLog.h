#pragma once

#include <QLoggingCategory>

namespace qv {
// "quillvesper.process": starting and watching processes. Warnings only unless QT_LOGGING_RULES turns on more.
Q_DECLARE_LOGGING_CATEGORY(processLog)
}  // namespace qv
