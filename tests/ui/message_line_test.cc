/*
 * Checks that the clears blank exactly their own cells, in the current colour, and leave the rest
 * of the screen alone. A test first paints the screen, then clears, then reads cells back through
 * the Rig. Where colour is checked, it is changed between paint and clear, so a blanked cell
 * differs from a kept one in both character and colour.
 */
#include "ui/message_line.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"
#include "ui/title_screen.h"

namespace vondalix {
namespace {

using testing::Rig;

// Every cell written with a mark, so what a clear leaves alone shows.
void FillWith(Console& console, char mark) {
  console.SetColour(2, 0);
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      console.MoveCursor(row, column);
      console.PutText(std::string(1, mark));
    }
}

TEST(ClearMessageLineTest, BlanksColumnsOneTo79OfRow16) {
  Rig rig;
  FillWith(rig.console, '#');
  rig.console.SetColour(4, 0);
  ClearMessageLine(rig.console);
  for (int column = 1; column < kColumns; ++column)
    EXPECT_EQ(rig.At(kMessageRow, column), (Cell{' ', 4, 0})) << column;
  // The clear stops one short of the edge, so column 80 keeps both its mark and its old colour.
  EXPECT_EQ(rig.At(kMessageRow, 80), (Cell{'#', 2, 0}));
  EXPECT_EQ(rig.Text(15), std::string(80, '#'));
  EXPECT_EQ(rig.Text(17), std::string(80, '#'));
  EXPECT_EQ(rig.screen().cursorRow, kMessageRow);
  EXPECT_EQ(rig.screen().cursorColumn, 80);
}

TEST(ClearInputAreaTest, BlanksFromTheFirstRowTo23WithoutScrolling) {
  for (int firstRow : {13, 14, 23}) {
    Rig rig;
    FillWith(rig.console, '#');
    rig.console.SetColour(3, 0);
    ClearInputArea(rig.console, firstRow);
    for (int row = 1; row <= kRows; ++row) {
      // The last row cleared is fixed at 23; a start of 23 therefore clears that single row.
      const bool cleared = row >= firstRow && row <= 23;
      for (int column = 1; column <= kColumns; ++column)
        ASSERT_EQ(rig.At(row, column), cleared ? (Cell{' ', 3, 0}) : (Cell{'#', 2, 0}))
            << "from " << firstRow << ": " << row << ", " << column;
    }
  }
}

TEST(ClearInputAreaTest, LeavesTheTitleScreenAboveIntact) {
  Rig rig;
  ShowTitleScreen(rig.console);
  // A copy, because the clear below changes the live screen.
  const Screen before = rig.screen();
  ClearInputArea(rig.console, 13);
  for (int row = 1; row <= 12; ++row)
    for (int column = 1; column <= kColumns; ++column)
      ASSERT_EQ(rig.At(row, column), before.At(row, column)) << row << ", " << column;
}

TEST(ClearInputAreaTest, AFirstRowPast23ClearsNothing) {
  Rig rig;
  FillWith(rig.console, '#');
  // One past the last clearable row, so the range is empty.
  ClearInputArea(rig.console, 24);
  for (const Cell& cell : rig.screen().cells) EXPECT_EQ(cell.ch, '#');
}

}  // namespace
}  // namespace vondalix
