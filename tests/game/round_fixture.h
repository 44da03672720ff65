#pragma once

// Helpers for tests of whole rounds: a game in progress built in one line, a log of what the
// message line showed, the tones heard, and scripted turns of the usual kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/game_session.h"
#include "support/fakes.h"

namespace vondalix::testing {

struct SeatSetup {
  std::string name;
  Money money = 0;
};

// A game between rounds as the rounds leave it: every seat below the ante is out of play, on
// the eliminated list, and every other seat counts in opponentsLeft.
inline GameSession RoundSession(std::initializer_list<SeatSetup> seats, Money ante, int round,
                                Money bank, GameKind kind = GameKind::MultiPlayer) {
  GameSession session;
  session.kind = kind;
  session.bankFixed = true;
  session.ante = ante;
  session.round = round;
  session.bank = bank;
  int inPlay = 0;
  std::size_t eliminated = 0;
  for (const SeatSetup& entry : seats) {
    ++session.playerCount;
    session.Seat(session.playerCount) = Player{entry.name, entry.money};
    if (entry.money >= ante) {
      ++inPlay;
    } else if (eliminated < session.eliminatedSeats.size()) {
      session.eliminatedSeats[eliminated++] = session.playerCount;
    }
  }
  session.opponentsLeft = inPlay - 1;
  session.turn.currentSeat = 1;
  session.turn.diceLeft = kDiceCount;
  session.roundState.bestSeat = 1;
  session.roundState.bestScore = 31;
  return session;
}

inline Money TotalMoney(const GameSession& session) {
  Money total = session.bank;
  for (const Player& player : session.players) total += player.money;
  return total;
}

// Every text the message line (or another row) showed at a wait, in order, without repeats in
// a row.
class MessageLog {
 public:
  explicit MessageLog(Rig& rig, int row = 16) {
    rig.presenter.onPresent = [this, row](const Screen& screen) {
      std::string text = TrimRight(screen.Text(row));
      if (!text.empty() && (lines.empty() || lines.back() != text)) lines.push_back(text);
    };
  }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  bool Showed(const std::string& text) const {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // True when every text of `expected` was shown, in this order (others may come between).
  bool ShowedInOrder(const std::vector<std::string>& expected) const {
    auto at = lines.begin();
    for (const std::string& text : expected) {
      at = std::find(at, lines.end(), text);
      if (at == lines.end()) return false;
      ++at;
    }
    return true;
  }

  std::vector<std::string> lines;
};

// How often a pause of `ticks` clock ticks was waited.
inline int WaitsOf(const Rig& rig, double ticks) {
  const std::vector<double> waits = rig.clock.WaitTicks();
  return static_cast<int>(std::count(waits.begin(), waits.end(), ticks));
}

enum class Seat { Human, Computer };

// Turns of the kinds the whole-game tests are made of. A human seat presses "r" to roll.
// Five threes in the first roll: a perfect score of 0.
inline void PerfectTurn(Rig& rig, Seat seat) {
  if (seat == Seat::Human) rig.keys.Type("r");
  rig.random.QueueFaces({3, 3, 3, 3, 3});
}
// Four threes, then a last die of 1: a score of 1.
inline void ScoreOneTurn(Rig& rig, Seat seat) {
  if (seat == Seat::Human) rig.keys.Type("r");
  rig.random.QueueFaces({3, 3, 3, 3, 1});
  if (seat == Seat::Human) rig.keys.Type("r");
  rig.random.QueueFaces({1});
}
// After a perfect score: the 1 is set aside, which cannot beat 0, and the turn is over.
inline void BeatenTurn(Rig& rig, Seat seat) {
  if (seat == Seat::Human) rig.keys.Type("r");
  rig.random.QueueFaces({1, 2, 4, 5, 6});
  if (seat == Seat::Human) rig.keys.Type("1");
}

// Every round starts with seat 1, five dice and no score, and the best score not yet taken.
inline void ExpectFreshRound(const GameSession& session) {
  EXPECT_EQ(session.turn.currentSeat, 1);
  EXPECT_EQ(session.turn.diceLeft, 5);
  EXPECT_EQ(session.turn.threesThisRoll, 0);
  EXPECT_EQ(session.turn.turnScore, 0);
  EXPECT_EQ(session.roundState.bestSeat, 1);
  EXPECT_EQ(session.roundState.bestScore, 31);
}

}  // namespace vondalix::testing
