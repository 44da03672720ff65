/*
 * Judges the state of a game after the fact: the checks only read the session or the file bytes
 * and throw SoakFailure at the first rule broken. Most of them go through one helper that adds the
 * bank, ante, round and seats to the message, while the Hall of Fame check works on raw record
 * bytes and throws directly. The checks keep no state of their own, so the caller must carry the
 * opening total and the saved copy they compare against.
 */
#include "soak/soak_checks.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "soak/failure.h"
#include "store/hall_of_fame.h"
#include "store/record_file.h"

namespace vondalix::soak {
namespace {

// Names go through Printable because they may hold bytes outside ASCII. The second bound limits
// the listing to kSeatCount seats even when playerCount is larger.
std::string SeatsText(const GameSession& session) {
  std::string text = "bank " + std::to_string(session.bank) + ", ante " +
                     std::to_string(session.ante) + ", round " + std::to_string(session.round) +
                     ", seats";
  for (int seat = 1; seat <= session.playerCount && seat <= kSeatCount; ++seat) {
    text +=
        " '" + Printable(session.Seat(seat).name) + "' " + std::to_string(session.Seat(seat).money);
  }
  return text;
}

// Being noreturn, it ends the check at the first fault, so later tests may rely on the earlier
// ones having held.
[[noreturn]] void Fail(const std::string& what, const GameSession& session) {
  throw SoakFailure{what + " (" + SeatsText(session) + ")"};
}

bool OnList(const GameSession& session, int seat) {
  return std::count(session.eliminatedSeats.begin(), session.eliminatedSeats.end(), seat) > 0;
}

// Money equal to the ante covers it: with an ante of 20, a seat holding 20 counts and one holding
// 19 does not.
int SeatsCoveringAnte(const GameSession& session) {
  int covering = 0;
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    if (session.Seat(seat).money >= session.ante) ++covering;
  }
  return covering;
}

// The range is -32768 to 32767, so 32767 fits and 32768 does not.
bool FitsSixteenBits(Money amount) {
  return amount >= std::numeric_limits<std::int16_t>::min() &&
         amount <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

std::int64_t MoneyInGame(const GameSession& session) {
  // Starting from a 64-bit total makes every addition below a 64-bit one.
  std::int64_t total = session.bank;
  for (int seat = 1; seat <= session.playerCount; ++seat) total += session.Seat(seat).money;
  return total;
}

void CheckMoneyKept(const GameSession& session, std::int64_t atStart, std::string_view when) {
  const std::int64_t now = MoneyInGame(session);
  if (now != atStart) {
    Fail("money not kept " + std::string(when) + ": " + std::to_string(now) + " in the game, " +
             std::to_string(atStart) + " at its start",
         session);
  }
  if (now > kMostMoney) Fail("more money than a game may hold " + std::string(when), session);
  // An unchanged total can hide a debt, since -5 in one seat is balanced by 5 too many in another.
  // So each entry of players is tested by itself.
  for (const Player& player : session.players) {
    if (player.money < 0) Fail("a seat below 0 dollars " + std::string(when), session);
  }
}

void CheckAnteAndBank(const GameSession& session) {
  if (session.ante < 1) Fail("an ante below 1", session);
  // The bank lends only what it holds.
  if (session.bank < 0) Fail("a bank below 0", session);
}

// Works out from the money alone who should be out, then holds the list and the counter to it.
// With an ante of 20 and seats of 50, 20 and 5, only seat 3 may be listed, inPlay is 2 and
// opponentsLeft must be 1.
void CheckEliminations(const GameSession& session) {
  for (int seat : session.eliminatedSeats) {
    if (seat < 0 || seat > session.playerCount) {
      Fail("seat " + std::to_string(seat) + " on the eliminated list", session);
    }
  }
  int inPlay = 0;
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    const auto entries =
        std::count(session.eliminatedSeats.begin(), session.eliminatedSeats.end(), seat);
    const bool short_ = session.Seat(seat).money < session.ante;
    if (entries > 1) Fail("seat " + std::to_string(seat) + " eliminated twice", session);
    // Fails in both directions: a short seat missing from the list, and a listed seat that can
    // still pay.
    if (short_ != OnList(session, seat)) {
      Fail("seat " + std::to_string(seat) +
               (short_ ? " short of the ante but not eliminated"
                       : " eliminated but covers the ante"),
           session);
    }
    if (!short_) ++inPlay;
  }
  // Another round needs at least two seats in play, so a counter below 1 fails even when it agrees
  // with inPlay.
  if (session.opponentsLeft != inPlay - 1 || session.opponentsLeft < 1) {
    Fail("opponentsLeft " + std::to_string(session.opponentsLeft) + " with " +
             std::to_string(inPlay) + " seats in play",
         session);
  }
}

void CheckGameOver(const GameSession& session) {
  // No covering seat at all is accepted here; only two or more contradict a finished game.
  if (SeatsCoveringAnte(session) > 1) Fail("game over with two seats in play", session);
  const int winner = session.roundState.bestSeat;
  if (winner < 1 || winner > session.playerCount) {
    Fail("game won by seat " + std::to_string(winner), session);
  }
}

void CheckLoadedGame(const GameSession& loaded, const GameSession& saved) {
  bool same = loaded.round == saved.round && loaded.bank == saved.bank &&
              loaded.ante == saved.ante && loaded.playerCount == saved.playerCount;
  // Stops at the first difference, and runs only when both player counts agree, so the same seats
  // are read on both sides.
  for (int seat = 1; same && seat <= saved.playerCount; ++seat) {
    same = loaded.Seat(seat).name == saved.Seat(seat).name &&
           loaded.Seat(seat).money == saved.Seat(seat).money;
  }
  if (!same) Fail("the continued game differs from the saved one: " + SeatsText(saved), loaded);
  // The kind is held to the name of seat 1 and not to saved.kind: a multi-player game whose first
  // player is called kComputerName has to come back as VersusComputer.
  const bool computer = loaded.Seat(1).name == kComputerName;
  if ((loaded.kind == GameKind::VersusComputer) != computer) {
    Fail("a continued game of the wrong kind", loaded);
  }
}

void CheckHallOfFame(const Bytes& file, std::size_t records) {
  using namespace fame_record;
  const std::string size = std::to_string(file.size()) + " bytes";
  // This test and the next fix the file at exactly `records` whole records, which keeps the
  // offsets read in the loop inside it.
  if (file.size() % kLength != 0) throw SoakFailure{"a Hall of Fame of " + size};
  if (file.size() / kLength != records) {
    throw SoakFailure{"a Hall of Fame of " + size + " where " + std::to_string(records) +
                      " records belong"};
  }
  for (std::size_t k = 1; k < records; ++k) {
    const std::size_t at = (k - 1) * kLength;
    const int round = GetInt16(file, at + kRoundOffset);
    const int nextRound = GetInt16(file, at + kLength + kRoundOffset);
    const int players = GetInt16(file, at + kPlayerCountOffset);
    const int nextPlayers = GetInt16(file, at + kLength + kPlayerCountOffset);
    // Fewer rounds rank first, and on equal rounds more players do: round 12 with 4 players comes
    // before round 12 with 3. Full ties may stand in either order.
    if (round > nextRound || (round == nextRound && players < nextPlayers)) {
      throw SoakFailure{"Hall of Fame record " + std::to_string(k) + " (round " +
                        std::to_string(round) + ", " + std::to_string(players) +
                        " players) before (round " + std::to_string(nextRound) + ", " +
                        std::to_string(nextPlayers) + " players)"};
    }
  }
}

bool BeyondSixteenBits(const GameSession& session) {
  bool beyond = !FitsSixteenBits(session.bank) || !FitsSixteenBits(session.ante);
  for (const Player& player : session.players) beyond = beyond || !FitsSixteenBits(player.money);
  return beyond;
}

}  // namespace vondalix::soak
