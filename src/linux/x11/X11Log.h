#pragma once

#include <QLoggingCategory>

namespace qv {
// "quillvesper.x11": the X server connection, windows and screens. Warnings only unless QT_LOGGING_RULES turns on more.
Q_DECLARE_LOGGING_CATEGORY(x11Log)
}  // namespace qv
