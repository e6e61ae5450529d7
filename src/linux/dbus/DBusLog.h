#pragma once

#include <QLoggingCategory>

namespace qv {
// "quillvesper.tray": the D-Bus tray item and its exported menu. Warnings only unless QT_LOGGING_RULES turns on more.
Q_DECLARE_LOGGING_CATEGORY(dbusLog)
}  // namespace qv
