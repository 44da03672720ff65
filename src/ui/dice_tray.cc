/*
 * Draws the five-box dice tray, a roll's faces and a seat's turn score at fixed screen cells, and
 * blanks the tray again. ShowDice, ShowTurnScore and EraseDiceTray also tell the console's
 * watchers what changed, after drawing it; drawing the empty boxes tells nothing.
 */
#include "ui/dice_tray.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/board.h"
#include "ui/colours.h"
#include "ui/message_line.h"

namespace vondalix {
namespace {

constexpr int kTrayLastColumn = 55;

// The first column blanked when only n dice are in play, for n = 1 to 4.
constexpr std::array<int, 4> kFirstBlankColumn = {14, 24, 34, 44};

std::string RepeatPiece(std::string_view piece) {
  std::string row;
  for (int box = 0; box < 5; ++box) row += piece;
  return row;
}

// One box is 8 characters plus 3 blanks, the 11 columns of kBoxSpacing, so five pieces from column
// 3 put the boxes at columns 3, 14, 25, 36 and 47.
std::string Piece(int left, int fill, int right) {
  std::string piece(1, static_cast<char>(left));
  piece += std::string(6, static_cast<char>(fill));
  piece += static_cast<char>(right);
  piece += "   ";
  return piece;
}

// Each cell on its own: move, one blank, a new line.
void BlankCells(Console& console, int firstColumn, int lastColumn) {
  for (int row = kTrayTop; row <= kTrayBottom; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      console.MoveCursor(row, column);
      console.PutText(" ");
      console.NewLine();
    }
  }
}

}  // namespace

void DrawDiceTray(Console& console) {
  const std::string top = RepeatPiece(Piece(201, 205, 187));
  const std::string side = RepeatPiece(Piece(186, ' ', 186));
  const std::string bottom = RepeatPiece(Piece(200, 205, 188));
  console.SetColour(kBrightWhite);
  for (int row = kTrayTop; row <= kTrayBottom; ++row) {
    console.MoveCursor(row, kTrayLeft);
    console.PutText(row == kTrayTop ? top : row == kTrayBottom ? bottom : side);
    console.NewLine();
  }
}

void ShowDice(Console& console, int seat, const std::array<int, 5>& faces, int n) {
  // Keeps the array reads and `faces.begin() + n` below in range.
  n = std::clamp(n, 0, 5);
  console.SetColour(kBrightWhite);
  for (int i = 0; i < n; ++i) {
    console.MoveCursor(kFaceRow, kFaceColumns[i]);
    console.PutNumber(faces[i]);
    console.NewLine();
  }
  // With n = 2 blanking starts at column 24, just before the third box at 25. Five dice leave
  // nothing to blank, and n = 0 leaves the tray as it stands.
  if (n >= 1 && n < 5) BlankCells(console, kFirstBlankColumn[n - 1], kTrayLastColumn);
  console.Tell(event::Rolled{seat, std::vector<int>(faces.begin(), faces.begin() + n)});
}

void ShowTurnScore(Console& console, int seat, int score) {
  console.SetColour(kGreen);
  console.MoveCursor(SeatRow(seat), kScoreColumn);
  console.PutNumber(score);
  console.NewLine();
  console.Tell(event::CellChanged{BoardCell::Score, seat, score});
  ClearMessageLine(console);
}

void EraseDiceTray(Console& console) {
  // No colour is set here, so the blanks take the console's current one.
  BlankCells(console, 14, kTrayLastColumn);
  BlankCells(console, 1, 13);
  console.Tell(event::TrayErased{});
}

}  // namespace vondalix
