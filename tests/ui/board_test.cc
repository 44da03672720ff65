/*
 * Draws the board on a test console and reads the cells back by row and column, comparing text,
 * character codes and colours. The tests start from the same two-seat session and change just what
 * they look at. rig.Text takes an inclusive range of columns counted from 1, so the inside of the
 * frame, columns 2 to 75, is 74 characters. The last test goes further and overwrites amounts on a
 * board already drawn.
 */
#include "ui/board.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace vondalix::testing {
namespace {

// Fills seats 1 and 2 only; a test that raises playerCount must fill the further seats itself, as
// the six-seat test does.
GameSession TwoSeats() {
  GameSession session;
  session.playerCount = 2;
  session.Seat(1) = Player{"Ann", 15};
  session.Seat(2) = Player{"Bob", 15};
  session.round = 1;
  session.ante = 1;
  session.bank = 15;
  return session;
}

class BoardTest : public ::testing::Test {
 protected:
  Rig rig;
};

TEST_F(BoardTest, FrameCharactersStandAtTheirCells) {
  DrawBoard(rig.console, TwoSeats());
  struct FrameCell {
    int row;
    int column;
    int ch;
  };
  // The four corners, then the first and last cell of each edge between them. The text checks
  // below cover the horizontal edges in full; the vertical ones are checked at their ends.
  for (const FrameCell& cell :
       {FrameCell{3, 1, 201}, FrameCell{3, 76, 187}, FrameCell{14, 1, 200}, FrameCell{14, 76, 188},
        FrameCell{3, 2, 205}, FrameCell{3, 75, 205}, FrameCell{14, 2, 205}, FrameCell{14, 75, 205},
        FrameCell{4, 1, 186}, FrameCell{13, 1, 186}, FrameCell{4, 76, 186},
        FrameCell{13, 76, 186}}) {
    SCOPED_TRACE(::testing::Message() << "row " << cell.row << ", column " << cell.column);
    EXPECT_EQ(rig.At(cell.row, cell.column).ch, cell.ch);
    EXPECT_EQ(rig.At(cell.row, cell.column).fg, 15);
  }
  EXPECT_EQ(rig.Text(3, 2, 75), std::string(74, static_cast<char>(205)));
  EXPECT_EQ(rig.Text(14, 2, 75), std::string(74, static_cast<char>(205)));
  // Nothing outside the frame's columns.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(rig.Text(row, 77, 80), "    ") << row;
  EXPECT_EQ(rig.Text(15), std::string(80, ' '));
}

TEST_F(BoardTest, HeaderRowsShowRoundBankAndAnte) {
  GameSession session = TwoSeats();
  session.round = 12;
  session.bank = 12000;
  session.ante = 400;
  DrawBoard(rig.console, session);
  // The expected row starts at column 2, so a character's column is its index plus 2: the 1 of 12
  // has index 10 and stands in column 12, where its colour is checked below.
  EXPECT_EQ(rig.Text(4, 2, 75),
            " ROUND #  12                BANK = $  12000                               ");
  EXPECT_EQ(rig.Text(5, 2, 75),
            " Player           MONEY remaining     Current Score   ANTE =  400         ");
  EXPECT_EQ(rig.At(4, 3).fg, 15);   // ROUND #
  EXPECT_EQ(rig.At(4, 12).fg, 15);  // the round number keeps the colour of its label
  EXPECT_EQ(rig.At(4, 30).fg, 15);  // BANK
  EXPECT_EQ(rig.At(4, 40).fg, 3);   // the bank's digits
  EXPECT_EQ(rig.At(5, 62).fg, 15);  // the blank after "ANTE ="
  EXPECT_EQ(rig.At(5, 64).fg, 3);   // the ante's digits, from column 63
  // DrawBoard leaves colour 3 in force for whatever is written next.
  EXPECT_EQ(rig.console.foreground(), 3);
}

TEST_F(BoardTest, SeatRowsForA4000DollarSeatAndANineCharacterName) {
  GameSession session = TwoSeats();
  session.Seat(1) = Player{"Alexandra", 4000};
  DrawBoard(rig.console, session);
  EXPECT_EQ(rig.Text(7, 3, 11), "Alexandra");
  EXPECT_EQ(rig.Text(7, 12, 21), std::string(10, ' '));
  EXPECT_EQ(rig.Text(7, 22, 27), " 4000 ");
  EXPECT_EQ(rig.Text(7, 42, 44), " 0 ");
  EXPECT_EQ(rig.Text(8, 3, 5), "Bob");
  EXPECT_EQ(rig.Text(8, 22, 25), " 15 ");
  // The ends of the name (3 and 11), the first and last digit of 4000 (23 and 26) and the score's
  // 0 (43).
  for (int column : {3, 11, 23, 26, 43}) EXPECT_EQ(rig.At(7, column).fg, 3) << column;
  // With two seats, rows 9 to 13 inside the frame stay empty, as does row 6.
  for (int row : {6, 9, 10, 11, 12, 13}) EXPECT_EQ(rig.Text(row, 2, 75), std::string(74, ' '));
}

TEST_F(BoardTest, SixSeatsUseRowsSevenToTwelve) {
  GameSession session = TwoSeats();
  session.playerCount = 6;
  for (int seat = 1; seat <= 6; ++seat) {
    // A different name and amount for each seat, so a row drawn from another seat's data fails.
    session.Seat(seat) = Player{"P" + std::to_string(seat), 100 * seat};
  }
  DrawBoard(rig.console, session);
  for (int seat = 1; seat <= 6; ++seat) {
    EXPECT_EQ(rig.Text(seat + 6, 3, 4), "P" + std::to_string(seat));
    EXPECT_EQ(rig.Text(seat + 6, 22, 26), " " + std::to_string(100 * seat) + " ");
  }
  EXPECT_EQ(rig.Text(13, 2, 75), std::string(74, ' '));
}

TEST_F(BoardTest, ANameLongerThanNineCharactersIsCutAtTheBoard) {
  GameSession session = TwoSeats();
  session.Seat(1).name = "Bartholomew the Great";
  DrawBoard(rig.console, session);
  // Nine letters in columns 3 to 11, then ten blanks up to the money column: the cut part must not
  // spill over.
  EXPECT_EQ(rig.Text(7, 3, 21), "Bartholom          ");
}

// The widest amount a game can hold, rewritten as one digit, leaves only that digit, and
// never reaches the score column or the frame.
TEST_F(BoardTest, ARewrittenAmountLeavesNothingOfTheWidestBeforeIt) {
  struct Case {
    const char* label;
    int row;
    int column;
    int end;  // the first column an amount must not reach
  };
  const Case cases[] = {
      {"money", SeatRow(1), kMoneyColumn, kScoreColumn},
      {"bank", kBankRow, kBankColumn, 76},
      {"ante", kAnteRow, kAnteColumn, 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    DrawBoard(fresh.console, TwoSeats());
    // What stands from the limit to the screen's edge, frame included, is noted before the amounts
    // are rewritten and must be unchanged after both.
    const std::string before = fresh.Text(c.row, c.end, 80);
    RewriteAmount(fresh.console, c.row, c.column, kAmountWidth, kMostMoney);
    EXPECT_EQ(fresh.Text(c.row, c.column, c.end - 1),
              " 1000000000 " + std::string(static_cast<std::size_t>(c.end - c.column - 12), ' '));
    RewriteAmount(fresh.console, c.row, c.column, kAmountWidth, 7);
    EXPECT_EQ(fresh.Text(c.row, c.column, c.end - 1),
              " 7 " + std::string(static_cast<std::size_t>(c.end - c.column - 3), ' '));
    EXPECT_EQ(fresh.Text(c.row, c.end, 80), before);
  }
}

}  // namespace
}  // namespace vondalix::testing
