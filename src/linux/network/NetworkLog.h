#pragma once

#include <QLoggingCategory>

namespace qv {
// "quillvesper.network": web requests. Warnings only unless QT_LOGGING_RULES turns on more.
Q_DECLARE_LOGGING_CATEGORY(networkLog)
}  // namespace qv
