#pragma once

#include "game/game_session.h"
#include "ui/console.h"

namespace vondalix {

// The places on the board that the rounds rewrite.
inline constexpr int kRoundRow = 4;
inline constexpr int kRoundColumn = 11;
inline constexpr int kBankRow = 4;
inline constexpr int kBankColumn = 39;
inline constexpr int kAnteRow = 5;
inline constexpr int kAnteColumn = 63;
inline constexpr int kNameColumn = 3;
inline constexpr int kMoneyColumn = 22;
inline constexpr int kScoreColumn = 42;
inline constexpr int kLabelColumn = 57;  // "PLAYER ELIMINATED"
inline constexpr int kFrameColumn = 76;  // the board's right edge

constexpr int DigitsOf(long amount) { return amount < 10 ? 1 : 1 + DigitsOf(amount / 10); }
// The cells of the widest amount a game can hold (a blank, the digits of kMostMoney, a blank):
// blanked whole before an amount is rewritten, so that no digit of a longer one stays.
inline constexpr int kAmountWidth = DigitsOf(kMostMoney) + 2;
static_assert(kMoneyColumn + kAmountWidth <= kScoreColumn, "money runs into the score");
static_assert(kBankColumn + kAmountWidth <= kFrameColumn, "the bank runs into the frame");
static_assert(kAnteColumn + kAmountWidth <= kFrameColumn, "the ante runs into the frame");
// Blanks written over a score (at most 30) before it is rewritten.
inline constexpr int kScoreWidth = 6;

// Seat s has its row at s + 6: rows 7 to 12.
constexpr int SeatRow(int seat) { return seat + 6; }

// Clears the screen and draws the board of seats 1 to playerCount: frame, round, bank, ante,
// names, money and score cells. Leaves colour 3 in force. Tells event::BoardShown.
void DrawBoard(Console& console, const GameSession& session);

// Blanks `width` cells at row, column, then writes `amount` there with PutNumber; each write
// is followed by a new line, in the current colours.
void RewriteAmount(Console& console, int row, int column, int width, long amount);

// RewriteAmount of the bank, the ante, or a seat's money (`seat` for Money only), at its place
// and width, told as an event::CellChanged.
void RewriteBoardAmount(Console& console, BoardCell cell, int seat, long amount);

}  // namespace vondalix
