#pragma once

// The invariants the soak holds the game to. Each check throws SoakFailure with what it saw.

#include <cstdint>
#include <string_view>

#include "game/game_session.h"
#include "store/file_system.h"

namespace vondalix::soak {

// The seats' money plus the bank: what no round may change. Worked out in 64 bits, so that a
// sum beyond 32 bits shows as such.
std::int64_t MoneyInGame(const GameSession& session);
// The money is what it was at the start, no amount is below 0, and the total stays within
// kMostMoney.
void CheckMoneyKept(const GameSession& session, std::int64_t atStart, std::string_view when);

// The ante is at least 1, and the bank never lends more than it holds.
void CheckAnteAndBank(const GameSession& session);

// After a round that leads to another: a seat is on the eliminated list exactly when its money
// is below the ante, never twice, and `opponentsLeft` counts the others less one.
void CheckEliminations(const GameSession& session);

// At game over: at most one seat covers the ante, and the winner named is a seat of the game.
void CheckGameOver(const GameSession& session);

// A continued game holds what was saved: seats, bank, ante, round, and the kind its seat 1
// implies.
void CheckLoadedGame(const GameSession& loaded, const GameSession& saved);

// The Hall of Fame file: `records` whole records, at most five, best first.
void CheckHallOfFame(const Bytes& file, std::size_t records);

// True when an amount of `session` cannot be held in 16 bits.
bool BeyondSixteenBits(const GameSession& session);

}  // namespace vondalix::soak
