/*
 * Draws the title screen into a fake console and then reads the result back cell by cell. The
 * fixture's constructor makes the one call under test, so each test starts from a fresh rig with
 * the screen already shown and only inspects it. Rows and columns count from 1. The tests check
 * the blanks around each text as well as the text itself, so stray output fails too.
 */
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
  // Eight characters from column 45 end at 52, and the 53 of the row 11 text fill columns 10 to
  // 62. The blank checks below start right beside those limits.
  ExpectText(3, 45, "Vondalix", 15);
  ExpectText(11, 10, "This game is intended for ENTERTAINMENT PURPOSES ONLY", 3);
  EXPECT_EQ(rig.Text(11, 1, 9), std::string(9, ' '));
  EXPECT_EQ(rig.Text(11, 63, 80), std::string(18, ' '));
  EXPECT_EQ(rig.Text(3, 35, 44), std::string(10, ' '));
  EXPECT_EQ(rig.Text(3, 53, 80), std::string(28, ' '));
}

// Rows 1 to 7 as drawn, '#' for the shaded block 178: VONDALIX in letters five rows high,
// and once more in ordinary letters.
// clang-format off
constexpr const char* kBannerRows[7] = {
    "      # # ### # # ##   #  #  # # #",
    "      # # # # ### # # # # #  # # #",
    "      # # # # ### # # ### #  #  #",
    "      # # # # # # # # # # #  # # #",
    "       #  ### # # ##  # # ## # # #",
    "",
    "       V   O   N   D   A  L  I  X",
};
// clang-format on

TEST_F(TitleScreenTest, DrawsTheNameInLargeLettersInColumns7To34) {
  // Stopping at column 40 keeps the name at column 45 of row 3 out of the comparison.
  for (int row = 1; row <= 7; ++row) {
    std::string drawn;
    for (int column = 1; column <= 40; ++column) {
      const Cell& cell = rig.At(row, column);
      drawn += cell.ch == 178 ? '#' : static_cast<char>(cell.ch);
      // The colour of a blank is left open, since only its background could show.
      if (cell.ch != ' ') {
        EXPECT_EQ(cell.fg, 3) << row << ", " << column;
      }
    }
    // The expected rows carry no trailing blanks, so the 40 cells read are trimmed to match; a
    // wholly blank row becomes the empty string of row 6.
    if (const std::size_t end = drawn.find_last_not_of(' '); end != std::string::npos)
      drawn.erase(end + 1);
    else
      drawn.clear();
    EXPECT_EQ(drawn, kBannerRows[row - 1]) << "row " << row;
  }
  // Nothing else on the banner's rows but the name at column 45.
  EXPECT_EQ(rig.Text(3, 35, 44), std::string(10, ' '));
  // Row 3 is left out because its right half holds the name.
  for (int row : {1, 2, 4, 5, 6, 7}) EXPECT_EQ(rig.Text(row, 35, 80), std::string(46, ' ')) << row;
  EXPECT_EQ(rig.Text(8), std::string(80, ' '));
  EXPECT_EQ(rig.Text(10), std::string(80, ' '));
}

TEST_F(TitleScreenTest, FinishesTheBannerOnRow9InBrightWhite) {
  // Without this flag an entirely blank row 9 would pass, as the loop skips blanks.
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
