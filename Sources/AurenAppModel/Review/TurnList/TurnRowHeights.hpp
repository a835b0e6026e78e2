#pragma once

#include <algorithm>
#include <cmath>

namespace auren::TurnRowHeights {

// Below this column width a row puts its text under the time and the speaker
// pop-up, from it on beside them (the cell's own threshold).
inline constexpr double wideColumnWidth = 520;
// No row is lower than this, and a row past the last paragraph gets it.
inline constexpr int minimumRowHeight = 28;
// The room left between two rows.
inline constexpr int rowSpacing = 2;

// The width the text of a row gets in a column that wide.
inline double textWidth(double columnWidth) {
    return columnWidth - (columnWidth < wideColumnWidth ? 4 : 264) - 4;
}

// The width a row's text is measured at.
inline double measureWidth(double columnWidth) { return std::max(textWidth(columnWidth), 40.0) - 4; }

// A row's height for its measured text height: the text rounded up, the
// controls above it in the narrow layout, the margins, never below the
// minimum.
inline int rowHeight(double measuredText, double columnWidth) {
    const int text = static_cast<int>(std::ceil(measuredText));
    return std::max(minimumRowHeight, text + (columnWidth < wideColumnWidth ? 30 : 5) + 5);
}

}  // namespace auren::TurnRowHeights
