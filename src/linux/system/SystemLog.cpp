/*
 * Defines the system code's logging category, silent below warnings by default.
 */
#include "linux/system/SystemLog.h"

namespace qv {
Q_LOGGING_CATEGORY(systemLog, "quillvesper.system", QtWarningMsg)
}  // namespace qv
