#include "ui/message_line.h"

#include <algorithm>

namespace vondalix {

void ClearMessageLine(Console& console) {
  for (int column = 1; column < kColumns; ++column) {
    console.MoveCursor(kMessageRow, column);
    console.PutText(" ");
  }
}

void ClearInputArea(Console& console, int firstRow) {
  // Row 23 is the last cleared: the new line after its column 80 lands on row 25, short of a
  // scroll.
  for (int row = std::max(firstRow, 1); row <= kLastInputRow; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      console.MoveCursor(row, column);
      console.PutText(" ");
      console.NewLine();
    }
  }
}

}  // namespace vondalix
