/*
 * Defines the one log category that server, listener and connections share.
 */
#include "linux/links/LinksLog.h"

namespace qv {
Q_LOGGING_CATEGORY(linksLog, "quillvesper.links", QtWarningMsg)
}  // namespace qv
