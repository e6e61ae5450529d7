/*
 * Defines the logging category that the network loaders write to.
 */
#include "linux/network/NetworkLog.h"

namespace qv {
Q_LOGGING_CATEGORY(networkLog, "quillvesper.network", QtWarningMsg)
}  // namespace qv
