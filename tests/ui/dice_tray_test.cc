/*
 * Draws the dice tray on a fake console and compares the cells, text and colour, with expected
 * rows built from character codes. Several tests first cover rows 17 to 23 with marks, so a cell
 * left unblanked, or one touched outside the tray's area, shows as a difference. The tray is drawn
 * before the dice, because ShowDice writes its faces into boxes that DrawDiceTray has put there.
 * Rows and columns count from 1, and the tray takes rows 18 to 22 and columns 3 to 57.
 */
#include "ui/dice_tray.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace vondalix::testing {
namespace {

std::string Repeat(const std::string& piece) { return piece + piece + piece + piece + piece; }

// One slice is 11 cells wide: a left edge, six fills, a right edge and three blanks. Five of them
// make 55 cells, columns 3 to 57, so box k starts at column 3 + 11 * (k - 1): 3, 14, 25, 36 and
// 47.
std::string Piece(int left, char fill, int right) {
  return std::string(1, static_cast<char>(left)) + std::string(6, fill) + static_cast<char>(right) +
         "   ";
}

const std::string kTop = Repeat(Piece(201, static_cast<char>(205), 187));
const std::string kSide = Repeat(Piece(186, ' ', 186));
const std::string kBottom = Repeat(Piece(200, static_cast<char>(205), 188));

class DiceTrayTest : public ::testing::Test {
 protected:
  // Fills rows 17 to 23 with a mark so that every blank written shows.
  void FillAround() {
    // The marks leave colour 7 in force, so the later checks for 15 show that the tray sets a
    // colour of its own.
    rig.console.SetColour(7);
    for (int row = 17; row <= 23; ++row) {
      rig.console.MoveCursor(row, 1);
      rig.console.PutText(std::string(79, '#'));
    }
  }

  Rig rig;
};

TEST_F(DiceTrayTest, DrawsFiveEmptyBoxesInBrightWhite) {
  FillAround();
  DrawDiceTray(rig.console);
  EXPECT_EQ(rig.Text(18, 3, 57), kTop);
  for (int row : {19, 20, 21}) EXPECT_EQ(rig.Text(row, 3, 57), kSide);
  EXPECT_EQ(rig.Text(22, 3, 57), kBottom);
  for (int row = 18; row <= 22; ++row) {
    EXPECT_EQ(rig.Text(row, 1, 2), "##");
    EXPECT_EQ(rig.Text(row, 58, 79), std::string(22, '#'));
    EXPECT_EQ(rig.At(row, 3).fg, 15);
    EXPECT_EQ(rig.At(row, 57).fg, 15);
  }
  EXPECT_EQ(rig.Text(17, 1, 79), std::string(79, '#'));
  EXPECT_EQ(rig.Text(23, 1, 79), std::string(79, '#'));
}

TEST_F(DiceTrayTest, ANewTrayHidesThePreviousFaces) {
  DrawDiceTray(rig.console);
  ShowDice(rig.console, 1, {1, 2, 4, 5, 6}, 5);
  DrawDiceTray(rig.console);
  EXPECT_EQ(rig.Text(20, 3, 57), kSide);
}

// Box k's PutNumber column and the first column blanked with n dice in play.
constexpr int kFaceColumn[] = {5, 17, 27, 39, 50};
// The blanks need not begin where a box does: with two dice they begin at column 24, one before
// box 3 at 25, and with four at column 44, three before box 5 at 47.
constexpr int kFirstBlank[] = {14, 24, 34, 44, 56};

class ShowDiceTest : public DiceTrayTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShowDiceTest, ShowsTheFacesInPlayAndBlanksTheOtherBoxes) {
  const int n = GetParam();
  const std::array<int, 5> faces = {6, 5, 4, 2, 1};
  FillAround();
  DrawDiceTray(rig.console);
  ShowDice(rig.console, 1, faces, n);

  for (int k = 0; k < n; ++k) {
    SCOPED_TRACE(::testing::Message() << "box " << k + 1);
    const int column = kFaceColumn[k];
    EXPECT_EQ(rig.Text(20, column, column + 2), " " + std::to_string(faces[k]) + " ");
    EXPECT_EQ(rig.At(20, column + 1).fg, 15);
  }
  const int firstBlank = kFirstBlank[n - 1];
  for (int row = 18; row <= 22; ++row) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    // What stays of the tray is exactly the first boxes as drawn, with the faces in them.
    std::string kept = (row == 18 ? kTop : row == 22 ? kBottom : kSide).substr(0, firstBlank - 3);
    // The string kept begins at column 3 and a digit stands one past its PutNumber column, hence
    // the index column + 1 - 3. For box 2 that is 17 - 2 = 15, which is screen column 18.
    if (row == 20) {
      for (int k = 0; k < n; ++k) kept[kFaceColumn[k] - 2] = static_cast<char>('0' + faces[k]);
    }
    EXPECT_EQ(rig.Text(row, 3, firstBlank - 1), kept);
    if (n < 5) {
      EXPECT_EQ(rig.Text(row, firstBlank, 55), std::string(56 - firstBlank, ' '));
    }
    EXPECT_EQ(rig.Text(row, 1, 2), "##");
    EXPECT_EQ(rig.Text(row, 58, 79), std::string(22, '#'));
  }
}

INSTANTIATE_TEST_SUITE_P(OneToFiveDice, ShowDiceTest, ::testing::Range(1, 6));

TEST_F(DiceTrayTest, WithOneDieNothingRightOfColumnThirteenRemains) {
  FillAround();
  DrawDiceTray(rig.console);
  ShowDice(rig.console, 1, {4, 4, 4, 4, 4}, 1);
  EXPECT_EQ(rig.Text(20, 3, 13),
            static_cast<char>(186) + std::string("  4   ") + static_cast<char>(186) + "   ");
  for (int row = 18; row <= 22; ++row) EXPECT_EQ(rig.Text(row, 14, 57), std::string(44, ' '));
}

TEST_F(DiceTrayTest, EraseBlanksRowsEighteenToTwentyTwoUpToColumnFiftyFive) {
  FillAround();
  DrawDiceTray(rig.console);
  ShowDice(rig.console, 1, {1, 2, 4, 5, 6}, 5);
  rig.console.SetColour(2);
  EraseDiceTray(rig.console);
  for (int row = 18; row <= 22; ++row) {
    EXPECT_EQ(rig.Text(row, 1, 55), std::string(55, ' '));
    EXPECT_EQ(rig.At(row, 1).fg, 2);  // blanked in the colour in force
    // The tray's last blanks and the marks beyond stay as they were.
    EXPECT_EQ(rig.Text(row, 56, 59), "  ##");
  }
  EXPECT_EQ(rig.Text(17, 1, 79), std::string(79, '#'));
  EXPECT_EQ(rig.Text(23, 1, 79), std::string(79, '#'));
}

TEST_F(DiceTrayTest, TurnScoreIsRewrittenInTheSeatsCellInGreen) {
  FillAround();
  rig.console.MoveCursor(16, 1);
  rig.console.PutText("message");
  // Seat 3 has its score on row 9 and seat 6 on row 12, so the row is the seat plus 6.
  ShowTurnScore(rig.console, 3, 9);
  EXPECT_EQ(rig.Text(9, 41, 45), "  9  ");
  ShowTurnScore(rig.console, 3, 12);
  EXPECT_EQ(rig.Text(9, 42, 45), " 12 ");
  for (int column = 42; column <= 45; ++column) EXPECT_EQ(rig.At(9, column).fg, 2);
  // The message line is cleared, its last column kept.
  EXPECT_EQ(rig.Text(16, 1, 79), std::string(79, ' '));
  ShowTurnScore(rig.console, 6, 30);
  EXPECT_EQ(rig.Text(12, 42, 45), " 30 ");
}

}  // namespace
}  // namespace vondalix::testing
