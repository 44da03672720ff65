/*
 * Draws the game board into the console's cells and later rewrites single amounts in place. The
 * bank and ante labels drawn by DrawBoard end just before the columns named in board.h, so
 * RewriteBoardAmount lands on the figure drawn first. Both tell the console's watchers only once
 * the cells hold the new values. The presenter gets the result at the console's next wait.
 */
#include "ui/board.h"

#include <string>

#include "ui/colours.h"

namespace vondalix {
namespace {

constexpr int kTop = 3;
constexpr int kBottom = 14;
constexpr int kLeft = 1;
constexpr int kRight = kFrameColumn;

// PutText casts each char back to std::uint8_t, so these codes above 127 reach the cells unchanged
// even where char is signed.
constexpr char kTopLeft = static_cast<char>(201);
constexpr char kTopRight = static_cast<char>(187);
constexpr char kBottomLeft = static_cast<char>(200);
constexpr char kBottomRight = static_cast<char>(188);
constexpr char kHorizontal = static_cast<char>(205);
constexpr char kVertical = static_cast<char>(186);

// The frame is drawn one character at a time, each followed by a new line.
void PutFrameCell(Console& console, int row, int column, char ch) {
  console.MoveCursor(row, column);
  console.PutText(std::string(1, ch));
  console.NewLine();
}

void DrawFrame(Console& console) {
  PutFrameCell(console, kTop, kLeft, kTopLeft);
  PutFrameCell(console, kTop, kRight, kTopRight);
  PutFrameCell(console, kBottom, kLeft, kBottomLeft);
  PutFrameCell(console, kBottom, kRight, kBottomRight);
  // The edges run only between the corners, columns 2 to 75 here and rows 4 to 13 below, so no
  // corner is overwritten.
  for (int row : {kTop, kBottom}) {
    for (int column = kLeft + 1; column < kRight; ++column) {
      PutFrameCell(console, row, column, kHorizontal);
    }
  }
  for (int row = kTop + 1; row < kBottom; ++row) {
    PutFrameCell(console, row, kLeft, kVertical);
    PutFrameCell(console, row, kRight, kVertical);
  }
}

}  // namespace

void DrawBoard(Console& console, const GameSession& session) {
  // Clearing comes before SetColour, so the blanks keep the colours in force at the call.
  console.ClearScreen();
  console.SetColour(kBrightWhite);
  DrawFrame(console);

  console.MoveCursor(kRoundRow, kRoundColumn - 8);
  console.PutText("ROUND # ");
  console.PutNumber(session.round);
  console.NewLine();

  console.MoveCursor(5, 3);
  console.PutText("Player");
  console.TabTo(20);
  console.PutText("MONEY remaining");
  console.TabTo(40);
  // The lengths matter: 14 characters from column 40 and 9 from column 54 leave the cursor at 63,
  // which is kAnteColumn.
  console.PutText("Current Score ");
  console.PutText("  ANTE = ");
  console.SetColour(kCyan);
  console.PutNumber(session.ante);
  console.NewLine();

  // The second bound keeps rows inside the frame whatever playerCount says: a seat 8 would land on
  // row 14, the bottom edge.
  for (int seat = 1; seat <= session.playerCount && seat <= kSeatCount; ++seat) {
    const Player& player = session.Seat(seat);
    const int row = SeatRow(seat);
    console.SetColour(kCyan);
    console.MoveCursor(row, kNameColumn);
    // Names are cut when they are typed or loaded; cutting again keeps a longer one off the
    // money column whatever its source.
    console.PutText(std::string_view(player.name).substr(0, kMaxNameLength));
    console.NewLine();
    console.MoveCursor(row, kMoneyColumn);
    console.PutNumber(player.money);
    console.NewLine();
    console.MoveCursor(row, kScoreColumn);
    console.PutNumber(0);
    console.NewLine();
  }

  console.SetColour(kBrightWhite);
  console.MoveCursor(4, 30);
  console.PutText("BANK = $ ");
  console.NewLine();
  console.SetColour(kCyan);
  console.MoveCursor(kBankRow, kBankColumn);
  console.PutNumber(session.bank);
  console.NewLine();

  // Watchers get each name whole, not cut as on the screen.
  event::BoardShown shown{session.round, session.bank, session.ante, {}};
  for (int seat = 1; seat <= session.playerCount && seat <= kSeatCount; ++seat)
    shown.seats.push_back({session.Seat(seat).name, session.Seat(seat).money});
  console.Tell(shown);
}

void RewriteAmount(Console& console, int row, int column, int width, long amount) {
  console.MoveCursor(row, column);
  // Without the blanks, 90 written over 1200 would leave its last 0 standing two cells after the
  // new number. A negative width would become a huge length in the cast.
  console.PutText(std::string(static_cast<std::size_t>(width), ' '));
  console.NewLine();
  console.MoveCursor(row, column);
  console.PutNumber(amount);
  console.NewLine();
}

void RewriteBoardAmount(Console& console, BoardCell cell, int seat, long amount) {
  switch (cell) {
    case BoardCell::Bank:
      RewriteAmount(console, kBankRow, kBankColumn, kAmountWidth, amount);
      break;
    case BoardCell::Ante:
      RewriteAmount(console, kAnteRow, kAnteColumn, kAmountWidth, amount);
      break;
    case BoardCell::Money:
      // The seat is not checked here, so it must be one that has a row; seat 3 gives row 9.
      RewriteAmount(console, SeatRow(seat), kMoneyColumn, kAmountWidth, amount);
      break;
    default:
      // Returning here skips the event too, so watchers hear only of cells that were rewritten.
      return;  // no amount of the board
  }
  console.Tell(event::CellChanged{cell, seat, amount});
}

}  // namespace vondalix
