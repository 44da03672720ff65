#include "ui/title_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace vondalix {
namespace {

using testing::Rig;

class TitleScreenTest : public ::testing::Test {
 protected:
  TitleScreenTest() { ShowTitleScreen(rig.console); }
  // The text at row, column in a colour, cell by cell.
  void ExpectText(int row, int column, const std::string& text, int fg) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Cell& cell = rig.At(row, column + static_cast<int>(i));
      EXPECT_EQ(cell.ch, static_cast<std::uint8_t>(text[i])) << row << ", " << column + i;
      EXPECT_EQ(cell.fg, fg) << row << ", " << column + i;
      EXPECT_EQ(cell.bg, 0) << row << ", " << column + i;
    }
  }
  Rig rig;
};

TEST_F(TitleScreenTest, ShowsItsFixedTexts) {
  ExpectText(3, 45, "Vondalix", 15);
  ExpectText(11, 10, "This game is intended for ENTERTAINMENT PURPOSES ONLY", 3);
  EXPECT_EQ(rig.Text(11, 1, 9), std::string(9, ' '));
  EXPECT_EQ(rig.Text(11, 63, 80), std::string(18, ' '));
  EXPECT_EQ(rig.Text(3, 35, 44), std::string(10, ' '));
  EXPECT_EQ(rig.Text(3, 53, 80), std::string(28, ' '));
}

TEST_F(TitleScreenTest, KeepsTheBannerInItsColumnsAndColours) {
  bool shaded = false;
  for (int row = 1; row <= 7; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = rig.At(row, column);
      if (cell.ch == ' ') continue;
      if (row == 3 && column >= 45 && column <= 52) continue;  // the name beside it
      EXPECT_GE(column, 7) << row;
      EXPECT_LE(column, 34) << row;
      EXPECT_EQ(cell.fg, 3) << row << ", " << column;
      shaded = shaded || cell.ch == 178;
    }
  }
  EXPECT_TRUE(shaded);
  EXPECT_NE(rig.Text(4).find("V O N D A L I X"), std::string::npos);
  EXPECT_EQ(rig.Text(8), std::string(80, ' '));
  EXPECT_EQ(rig.Text(10), std::string(80, ' '));
}

TEST_F(TitleScreenTest, FinishesTheBannerOnRow9InBrightWhite) {
  bool words = false;
  for (int column = 1; column <= kColumns; ++column) {
    const Cell& cell = rig.At(9, column);
    if (cell.ch == ' ') continue;
    words = true;
    EXPECT_GE(column, 15);
    EXPECT_LE(column, 27);
    EXPECT_EQ(cell.fg, 15) << column;
  }
  EXPECT_TRUE(words);
}

TEST_F(TitleScreenTest, LeavesCyanInForceAndTheCursorOnRow12) {
  EXPECT_EQ(rig.console.foreground(), 3);
  EXPECT_EQ(rig.console.background(), 0);
  EXPECT_EQ(rig.screen().cursorRow, 12);
  EXPECT_EQ(rig.screen().cursorColumn, 1);
  for (int row = 12; row <= kRows; ++row) EXPECT_EQ(rig.Text(row), std::string(80, ' ')) << row;
}

}  // namespace
}  // namespace vondalix
