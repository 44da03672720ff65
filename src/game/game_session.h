#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vondalix {

// Whole dollars, wider than the 16 bits of the record file's fields (the saved game keeps
// larger amounts in its extension).
using Money = std::int32_t;

// The most money a game may hold: its bank and every seat's money together. Play only moves
// money between them, so the total never changes, and while no amount is negative each of them
// is at most the total. The largest value the rules form is then a winner's repayment, a loan
// (at most the total) plus half of it: 1.5 x 1,000,000,000 stays below 2^31. A game from setup
// holds at most 36,000; a saved game holding more, or a negative amount, is refused as damaged.
inline constexpr Money kMostMoney = 1'000'000'000;

inline constexpr int kSeatCount = 6;
inline constexpr int kDiceCount = 5;
inline constexpr int kMaxNameLength = 9;
inline constexpr char kComputerName[] = "Dr. No";

enum class GameKind { MultiPlayer, VersusComputer };

struct Player {
  std::string name;  // at most 9 code page 437 characters
  Money money = 0;
};

// Seats 1 to 6; seat s is players[s - 1].
using PlayerTable = std::array<Player, kSeatCount>;

struct LoanTable {
  std::array<Money, 5> amounts{};
  std::array<int, 5> borrowers{};  // seat numbers
  int nextFree = 1;                // one more than the loans held
};

struct TurnState {
  int currentSeat = 0;
  int diceLeft = 0;
  std::array<int, kDiceCount> dice{};  // positions 1 to 5 are dice[0] to dice[4]
  int threesThisRoll = 0;
  int turnScore = 0;
};

struct RoundState {
  int bestScore = 0;
  int bestSeat = 0;
  LoanTable loans;
};

// The one game state of the run. A start-up resets it to GameSession{}.
struct GameSession {
  GameKind kind = GameKind::MultiPlayer;
  bool bankFixed = false;
  int playerCount = 0;
  PlayerTable players{};
  Money bank = 0;
  Money ante = 0;
  int round = 0;
  Money startingMoney = 0;
  int computerRoundWins = 0;
  int opponentsLeft = 0;
  std::array<int, 5> eliminatedSeats{};  // seat numbers, 0 for a free position
  TurnState turn;
  RoundState roundState;

  Player& Seat(int seat) { return players[seat - 1]; }
  const Player& Seat(int seat) const { return players[seat - 1]; }
};

}  // namespace vondalix
