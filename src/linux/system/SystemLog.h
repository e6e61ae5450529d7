#pragma once

#include <QLoggingCategory>

namespace qv {
// "quillvesper.system": settings, resources and autostart files. Warnings only unless QT_LOGGING_RULES turns on more.
Q_DECLARE_LOGGING_CATEGORY(systemLog)
}  // namespace qv
