#include "core/manage/ProfileListLayout.h"

#include "core/common/Geometry.h"

namespace qv::ProfileListLayout {

int tableHeight(int profileCount) {
    return rowHeight * clamped(profileCount, minimumVisibleRows, maximumVisibleRows) + tableFrame;
}

}  // namespace qv::ProfileListLayout
