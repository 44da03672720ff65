// A lost terminal (a hang-up, SIGTERM, end of input) while a game is on: the game is saved as a
// "Y" to the save question would save it, and only then does the end go on.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game/main_flow.h"
#include "game/round_fixture.h"
#include "store/hall_of_fame.h"
#include "store/saved_game.h"

namespace vondalix::testing {
namespace {

constexpr char kColourFile[] = "kwcolor.rdb";

// The record's round, ante, bank and seats, readable in a failure.
std::string Summary(const Bytes& record) {
  GameSession session;
  DecodeSaveRecord(record, session);
  std::string text = "round " + std::to_string(session.round) + ", ante " +
                     std::to_string(session.ante) + ", bank " + std::to_string(session.bank);
  for (int seat = 1; seat <= session.playerCount; ++seat)
    text += " | " + session.Seat(seat).name + " " + std::to_string(session.Seat(seat).money);
  return text;
}

// Runs the program until it ends; the end that came out of it, if one did.
std::optional<ProgramEnd> RunUntilTheEnd(Rig& rig) {
  try {
    RunProgram(rig.context);
  } catch (const ProgramEnd& end) {
    return end;
  } catch (const ScriptExhausted&) {
    ADD_FAILURE() << "the keys ran out at: " << TrimRight(rig.Text(16));
  }
  return std::nullopt;
}

enum class WaitKind { ForAKey, Timed };

// A saved game continued, its round played up to one wait, and what leads from that wait to
// the nearest prompt at which Esc and Y save the game. Nothing between the two moves money.
struct WaitCase {
  const char* label;
  std::vector<SeatSetup> seats;
  Money ante;
  int round;
  Money bank;
  std::function<void(Rig&)> toTheWait;
  WaitKind kind;
  const char* waitShows;  // on the message line at the wait
  std::function<void(Rig&)> toTheNearestPrompt;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.label; }

// Seat 1 takes the round with a perfect score; every other seat's score of 1 cannot beat it.
void SeatOneWins(Rig& rig, Seat first, int others) {
  PerfectTurn(rig, first);
  for (int seat = 2; seat <= others + 1; ++seat) BeatenTurn(rig, Seat::Human);
}

std::vector<WaitCase> WaitCases() {
  const auto typing = [](const char* keys) { return [keys](Rig& rig) { rig.keys.Type(keys); }; };
  return {
      {"choice prompt",
       {{"Ann", 40}, {"Bob", 40}},
       4,
       2,
       40,
       [](Rig& rig) {
         SeatOneWins(rig, Seat::Human, 1);
         rig.keys.Type("r");
         rig.random.QueueFaces({1, 2, 4, 5, 6});
       },
       WaitKind::ForAKey,
       "Ann! Choose lowest number.",
       typing("1")},
      {"minimum bet pause",
       {{"Ann", 40}, {"Bob", 40}},
       4,
       5,
       40,
       [](Rig& rig) {
         SeatOneWins(rig, Seat::Human, 1);
         rig.keys.Type("7\r");
       },
       WaitKind::Timed,
       "Minimum bet is now  7",
       typing("")},
      // Dr. No holds 60 and Zed 90 after the round: the computer's table gives 25.
      {"computer sets the ante",
       {{"Dr. No", 50}, {"Zed", 100}},
       10,
       5,
       100,
       [](Rig& rig) { SeatOneWins(rig, Seat::Computer, 1); },
       WaitKind::Timed,
       "Dr. No sets ante at  25",
       typing("")},
      // Ann sets 30: Bob borrows 14 first, then Cy is asked.
      {"loan question after a loan",
       {{"Ann", 40}, {"Bob", 20}, {"Cy", 20}},
       4,
       5,
       100,
       [](Rig& rig) {
         SeatOneWins(rig, Seat::Human, 2);
         rig.keys.Type("30\r");
         rig.keys.Type("y");
       },
       WaitKind::ForAKey,
       "Cy! Borrow from the Bank (Y/N)?",
       typing("n")},
      // Dr. No, at 10 after the round, sets 13 by its table and borrows the 3 it lacks.
      {"computer borrows",
       {{"Dr. No", 5}, {"Zed", 30}},
       5,
       5,
       100,
       [](Rig& rig) { SeatOneWins(rig, Seat::Computer, 1); },
       WaitKind::Timed,
       "Dr. No! borrows $ 3",
       typing("")},
  };
}

class HangUpAtAWaitTest : public ::testing::TestWithParam<WaitCase> {
 protected:
  // A rig at the title screen, with the case's game saved and "C" at the menu to come.
  static void Prepare(Rig& rig, const WaitCase& c) {
    rig.files.files[kColourFile] = {0x04, 0x00};
    GameSession saved;
    saved.playerCount = static_cast<int>(c.seats.size());
    for (int seat = 1; seat <= saved.playerCount; ++seat) {
      saved.Seat(seat) = Player{c.seats[seat - 1].name, c.seats[seat - 1].money};
    }
    saved.ante = c.ante;
    saved.round = c.round;
    saved.bank = c.bank;
    rig.files.files[kSavedGameFile] = EncodeSaveRecord(saved);
    rig.keys.Type(" C");
    c.toTheWait(rig);
  }
};

TEST_P(HangUpAtAWaitTest, SavesWhatEscAndYAtTheNearestPromptSave) {
  const WaitCase& c = GetParam();
  Rig reference;
  Prepare(reference, c);
  Money total = c.bank;
  for (const SeatSetup& seat : c.seats) total += seat.money;
  c.toTheNearestPrompt(reference);
  reference.keys.Escape();
  reference.keys.Type("y");
  ASSERT_FALSE(RunUntilTheEnd(reference).has_value());
  ASSERT_TRUE(reference.files.Exists(kSavedGameFile));
  const Bytes expected = reference.files.files[kSavedGameFile];

  Rig rig;
  Prepare(rig, c);
  if (c.kind == WaitKind::ForAKey) {
    rig.keys.EndWhenScriptRunsOut(EndCause::HangUp);
  } else {
    rig.keys.EndWhen(EndCause::HangUp,
                     [&rig, &c] { return rig.presenter.last.Text(16).starts_with(c.waitShows); });
  }
  const std::optional<ProgramEnd> end = RunUntilTheEnd(rig);

  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->cause, EndCause::HangUp);
  EXPECT_EQ(end->note, "");
  EXPECT_TRUE(rig.Text(16).starts_with(c.waitShows)) << rig.Text(16);
  ASSERT_TRUE(rig.files.Exists(kSavedGameFile));
  const Bytes& record = rig.files.files[kSavedGameFile];
  EXPECT_EQ(Summary(record), Summary(expected));
  EXPECT_EQ(record, expected);

  GameSession loaded;
  DecodeSaveRecord(record, loaded);
  EXPECT_EQ(TotalMoney(loaded), total) << "seats plus bank";
}

INSTANTIATE_TEST_SUITE_P(HangUp, HangUpAtAWaitTest, ::testing::ValuesIn(WaitCases()),
                         [](const auto& info) {
                           std::string name = info.param.label;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// Where in the program an end comes, and what it leaves in the files.
struct SpanCase {
  const char* label;
  std::function<void(Rig&)> keys;
  EndCause cause;
  bool saved;
  bool inHallOfFame;
  // Where the end comes instead of at the first wait that finds the keys gone; the rig is
  // also set up for it there.
  std::function<void(Rig&)> endWhere = nullptr;
};

void PrintTo(const SpanCase& c, std::ostream* out) { *out << c.label; }

void NewTwoSeatGame(Rig& rig) {
  rig.keys.Type(" N2");
  rig.keys.Type("10\r");
  rig.keys.Type("Ann\r");
  rig.keys.Type("Bob\r");
}

// Ann takes rounds 1 to 5 and sets the ante at all her 15 dollars; Bob refuses the loan and is
// out. The game waits at Play Again.
void GameDecided(Rig& rig) {
  NewTwoSeatGame(rig);
  for (int round = 1; round <= 5; ++round) SeatOneWins(rig, Seat::Human, 1);
  rig.keys.Type("15\r");
  rig.keys.Type("n");
}

// The game decided and answered, and the end in the second before the Hall of Fame.
std::function<void(Rig&)> EndInThePause(char answer) {
  return [answer](Rig& rig) {
    GameDecided(rig);
    rig.keys.Press(Key::Char(static_cast<std::uint8_t>(answer)));
  };
}

// The same, with the table's lock held by another game for a while, and the end while the
// game waits for it (the table's headings stand).
std::function<void(Rig&)> EndInTheLockWait(char answer) {
  return [answer](Rig& rig) {
    EndInThePause(answer)(rig);
    rig.files.lockHeldElsewhere = true;
    rig.files.freeLockAfterTries = 3;
  };
}

std::vector<SpanCase> SpanCases() {
  const auto typing = [](const char* keys) { return [keys](Rig& rig) { rig.keys.Type(keys); }; };
  return {
      {"title screen", typing(""), EndCause::HangUp, false, false},
      {"menu", typing(" "), EndCause::HangUp, false, false},
      {"setup",
       typing(" N2"
              "10\r"
              "Ann\r"),
       EndCause::HangUp, false, false},
      {"roll prompt", NewTwoSeatGame, EndCause::HangUp, true, false},
      {"roll prompt, interrupted", NewTwoSeatGame, EndCause::Interrupt, false, false},
      {"save question",
       [](Rig& rig) {
         NewTwoSeatGame(rig);
         rig.keys.Escape();
       },
       EndCause::HangUp, true, false},
      {"save question, interrupted",
       [](Rig& rig) {
         NewTwoSeatGame(rig);
         rig.keys.Escape();
       },
       EndCause::Interrupt, false, false},
      {"play again", GameDecided, EndCause::HangUp, false, true},
      {"play again, interrupted", GameDecided, EndCause::Interrupt, false, false},
      // The second after the answer, and the wait for the table's lock, belong to the game's
      // end as the question does.
      {"pause after y", typing(""), EndCause::HangUp, false, true, EndInThePause('y')},
      {"pause after n", typing(""), EndCause::HangUp, false, true, EndInThePause('n')},
      {"pause after n, interrupted", typing(""), EndCause::Interrupt, false, false,
       EndInThePause('n')},
      {"lock wait after y", typing(""), EndCause::HangUp, false, true, EndInTheLockWait('y')},
      {"lock wait after n", typing(""), EndCause::HangUp, false, true, EndInTheLockWait('n')},
  };
}

class EndInTheProgramTest : public ::testing::TestWithParam<SpanCase> {};

TEST_P(EndInTheProgramTest, SavesOnlyAGameInProgressAndOnlyOnAHangUp) {
  const SpanCase& c = GetParam();
  Rig rig;
  rig.files.files[kColourFile] = {0x04, 0x00};
  c.keys(rig);
  if (c.endWhere) {
    c.endWhere(rig);
    const bool inLockWait = rig.files.lockHeldElsewhere;
    rig.keys.EndWhen(c.cause, [&rig, inLockWait] {
      return inLockWait
                 ? rig.Text(1, 10, 21) == "HALL OF FAME"
                 : rig.Text(20, 30, 39) == "GAME OVER." && rig.Text(1, 10, 21) != "HALL OF FAME";
    });
  } else {
    rig.keys.EndWhenScriptRunsOut(c.cause);
  }

  const std::optional<ProgramEnd> end = RunUntilTheEnd(rig);

  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->cause, c.cause) << "the end goes on as it came";
  EXPECT_EQ(rig.files.Exists(kSavedGameFile), c.saved);
  if (c.saved) {
    EXPECT_EQ(Summary(rig.files.files[kSavedGameFile]),
              "round 1, ante 1, bank 10 | Ann 10 | Bob 10");
  }
  ASSERT_EQ(rig.files.Exists(kHallOfFameFile), c.inHallOfFame);
  if (c.inHallOfFame) {
    // As after an "N": the game-over display, then the table with this game's result.
    EXPECT_EQ(rig.files.files[kHallOfFameFile], EncodeFameRecord("Ann", 6, 2)) << "once";
    EXPECT_EQ(rig.Text(1, 10, 21), "HALL OF FAME");
    EXPECT_EQ(TrimRight(rig.Text(5)).substr(0, 3), "Ann");
    EXPECT_EQ(rig.keys.ends(), 1) << "the Hall of Fame waited for no key";
  }
}

INSTANTIATE_TEST_SUITE_P(HangUp, EndInTheProgramTest, ::testing::ValuesIn(SpanCases()),
                         [](const auto& info) {
                           std::string name = info.param.label;
                           for (char& ch : name)
                             if (ch == ' ' || ch == ',') ch = '_';
                           return name;
                         });

TEST(HangUpSaveTest, AFailedSaveIsCarriedOutToBeToldOnStderr) {
  Rig rig;
  rig.files.files[kColourFile] = {0x04, 0x00};
  rig.files.files[kSavedGameFile] =
      EncodeSaveRecord(RoundSession({{"Old", 9}, {"Save", 9}}, 1, 3, 9));
  const Bytes earlier = rig.files.files[kSavedGameFile];
  rig.files.replaceError = "No space left on device";
  NewTwoSeatGame(rig);
  rig.keys.EndWhenScriptRunsOut(EndCause::HangUp);

  const std::optional<ProgramEnd> end = RunUntilTheEnd(rig);

  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->cause, EndCause::HangUp);
  EXPECT_EQ(end->note, "Game NOT saved: No space left on device");
  EXPECT_EQ(rig.files.files[kSavedGameFile], earlier);
}

TEST(HangUpSaveTest, ASaveOverAGameAnotherProgramSavedMeanwhileIsNoted) {
  Rig rig;
  rig.files.files[kColourFile] = {0x04, 0x00};
  NewTwoSeatGame(rig);
  rig.keys.EndWhenScriptRunsOut(EndCause::HangUp);
  // No saved game when this one began; another program saves one just before this save.
  rig.files.whileWaitingForLock = [&rig] {
    rig.files.files[kSavedGameFile] =
        EncodeSaveRecord(RoundSession({{"Cy", 9}, {"Dee", 9}}, 1, 3, 9));
  };

  const std::optional<ProgramEnd> end = RunUntilTheEnd(rig);

  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(Summary(rig.files.files[kSavedGameFile]), "round 1, ante 1, bank 10 | Ann 10 | Bob 10");
  EXPECT_EQ(rig.context.notes, std::vector<std::string>{ReplacedSaveNote("Cy and Dee")});
}

}  // namespace
}  // namespace vondalix::testing
