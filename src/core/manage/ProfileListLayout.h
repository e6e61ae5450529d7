#pragma once

namespace qv {

// Sizes of the Profiles tab, in points (device-independent pixels on Linux).
namespace ProfileListLayout {

inline constexpr int rowHeight = 24;
inline constexpr int minimumVisibleRows = 3;
inline constexpr int maximumVisibleRows = 8;
// The table's frame adds one point above and one below the rows.
inline constexpr int tableFrame = 2;
inline constexpr int tableWidth = 340;
inline constexpr int dotSize = 10;
inline constexpr int rowLabelWidth = 104;
inline constexpr int outerInset = 20;
inline constexpr int outerSpacing = 12;
inline constexpr int detailSpacing = 4;
inline constexpr int rowSpacing = 8;
inline constexpr int addFormSpacing = 10;
inline constexpr int segmentWidth = 28;

// Room for three to eight rows: fewer profiles still leave three rows, more scroll.
int tableHeight(int profileCount);

}  // namespace ProfileListLayout

}  // namespace qv
