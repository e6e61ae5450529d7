/*
 * Holds the one definition of the logging category that the header declares.
 */
#include "linux/process/ProcessLog.h"

namespace qv {
Q_LOGGING_CATEGORY(processLog, "quillvesper.process", QtWarningMsg)
}  // namespace qv
