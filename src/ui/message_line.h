#pragma once

#include "ui/console.h"

namespace vondalix {

inline constexpr int kMessageRow = 16;
// The last row of the input area that ClearInputArea blanks.
inline constexpr int kLastInputRow = 23;

// Blanks row 16, columns 1 to 79, in the current colours; the cursor ends at column 80.
void ClearMessageLine(Console& console);
// Blanks rows `firstRow` to 23, every column, in the current colours, without scrolling.
void ClearInputArea(Console& console, int firstRow);

}  // namespace vondalix
