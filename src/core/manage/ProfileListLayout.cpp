/*
 * Computes the table's height from a clamped row count: 5 profiles give 24 * 5 + 2 = 122.
 */
#include "core/manage/ProfileListLayout.h"

#include "platform/Geometry.h"

namespace qv::ProfileListLayout {

int tableHeight(int profileCount) {
    return rowHeight * clamped(profileCount, minimumVisibleRows, maximumVisibleRows) + tableFrame;
}

}  // namespace qv::ProfileListLayout
