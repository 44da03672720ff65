/*
 * Runs the game on a simulated console with a narrator attached and compares the lines it says
 * with the expected text. Console output and keys both pass through the narrator, which also has
 * the session to draw on and sends its lines to a Transcript. Screen changes are said at a
 * checkpoint, so a test settles before it reads the lines. A table covers single changes from a
 * known starting screen. The tests after it press the reserved keys F2 and F3 amid other input and
 * check that their lines come out while the game goes on as typed.
 */
#include "ui/narration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/main_flow.h"
#include "game/round_fixture.h"
#include "game/settlement.h"
#include "game/setup.h"
#include "game/shortfalls.h"
#include "game/turn.h"
#include "store/display_setting.h"
#include "store/hall_of_fame.h"
#include "store/saved_game.h"
#include "support/fakes.h"
#include "ui/board.h"
#include "ui/dice_tray.h"
#include "ui/message_line.h"
#include "ui/title_screen.h"

namespace vondalix::testing {
namespace {

// The lines as a plain terminal would leave them: open lines with their answers, erasures
// applied; an unfinished open line last.
class Transcript final : public NarrationSink {
 public:
  void SayLine(std::string_view line) override { lines.emplace_back(line); }
  // An open line is the last element of `lines` until EndLine; Echo and Unecho edit it in place.
  void OpenLine(std::string_view prompt) override {
    lines.emplace_back(prompt);
    open = true;
  }
  void Echo(std::string_view typed) override {
    ASSERT_TRUE(open);
    lines.back() += typed;
  }
  // Takes back one character. It relies on something being there, since pop_back on an empty
  // string is undefined.
  void Unecho() override {
    ASSERT_TRUE(open);
    lines.back().pop_back();
  }
  // Trailing blanks are dropped, so a prompt answered with the space bar reads like the bare
  // prompt: "Press any key to continue" and not the same with a blank after it.
  void EndLine() override {
    ASSERT_TRUE(open);
    open = false;
    while (!lines.back().empty() && lines.back().back() == ' ') lines.back().pop_back();
  }
  std::vector<std::string> lines;
  bool open = false;
};

// The core wired as the narrated host wires it.
struct Narrated {
  // The console is built with the narrator as its output and is also told to watch it, so both
  // links exist before a test draws anything.
  Narrated() { console.Watch(&narrator); }
  // A checkpoint: what the screen shows now is said.
  void Settle() { console.WaitUntil(clock.now); }

  // The order of the members matters: they are built from top to bottom, and later ones are handed
  // earlier ones. The narrator needs the session and sink, the console needs the narrator and its
  // keys, and the context needs nearly all of them.
  FakeClock clock;
  ScriptedKeys keys{clock};
  GameSession session;
  Transcript sink;
  Narrator narrator{session, sink};
  NarratedKeys narratedKeys{keys, narrator};
  Console console{narrator, narratedKeys, clock};
  RecordingToneSink tones;
  Speaker speaker{clock, console, tones};
  FixedRandom random;
  MemoryFileSystem files;
  GameContext context{console, speaker, random, clock, files, 15};
};

void ShowTwoSeatBoard(Narrated& n) {
  // After the seats come the ante, the round and the bank, so this board reads "Round 1, bank
  // $100, ante 10".
  n.session = RoundSession({{"Ann", 100}, {"Bob", 100}}, 10, 1, 100);
  DrawBoard(n.console, n.session);
}

// Puts a message where the game does, at the start of the message row. The cursor is set first
// because PutText writes from wherever it stands.
void WriteMessage(Console& console, std::string_view text) {
  console.MoveCursor(kMessageRow, 1);
  console.PutText(text);
  console.NewLine();
}

struct ScreenCase {
  const char* what;
  // May be null, for a case that starts on an untouched screen.
  std::function<void(Narrated&)> before;  // already said when the change comes
  std::function<void(Narrated&)> change;
  std::vector<std::string> lines;
};

class ScreenLinesTest : public ::testing::TestWithParam<ScreenCase> {};

// Brings up the starting screen, lets it be said and forgets those lines, so that only the lines
// caused by `change` are compared. The comparison is of the whole list: an extra line, a repeat or
// a different order fails too.
TEST_P(ScreenLinesTest, SaysWhatChanged) {
  const ScreenCase& c = GetParam();
  Narrated n;
  // Calling an empty std::function throws, so null has to be tested for.
  if (c.before) c.before(n);
  n.Settle();
  n.sink.lines.clear();
  c.change(n);
  // Without this second checkpoint, a change made last could still be unsaid when the lines are
  // compared.
  n.Settle();
  EXPECT_EQ(n.sink.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenLinesTest,
    ::testing::Values(
        ScreenCase{"title screen",
                   nullptr,
                   [](Narrated& n) {
                     ShowTitleScreen(n.console);
                     n.console.MoveCursor(13, 25);
                     n.console.PutText("Press any key to continue");
                     n.console.NewLine();
                   },
                   {"Vondalix", "This game is intended for ENTERTAINMENT PURPOSES ONLY",
                    "Press any key to continue"}},
        ScreenCase{"board at the start of a game",
                   nullptr,
                   [](Narrated& n) { ShowTwoSeatBoard(n); },
                   {"Round 1, bank $100, ante 10", "Ann: $100", "Bob: $100"}},
        ScreenCase{"the board drawn again says nothing",
                   ShowTwoSeatBoard,
                   [](Narrated& n) { DrawBoard(n.console, n.session); },
                   {}},
        ScreenCase{"a roll, and the same faces again after the tray is redrawn",
                   ShowTwoSeatBoard,
                   [](Narrated& n) {
                     // The roll is told under the name of the current seat, so this makes it
                     // Bob's.
                     n.session.turn.currentSeat = 2;
                     // Both passes show equal faces. The tray drawn afresh marks the second as a
                     // new roll, so its line is expected again, unlike a board redrawn unchanged.
                     for (int roll = 0; roll < 2; ++roll) {
                       DrawDiceTray(n.console);
                       ShowDice(n.console, {5, 2, 3, 1, 6}, 5);
                       ClearMessageLine(n.console);
                     }
                   },
                   {"Bob rolls 5, 2, 3, 1, 6", "Bob rolls 5, 2, 3, 1, 6"}},
        ScreenCase{"threes set aside, one message each, and the last die",
                   ShowTwoSeatBoard,
                   [](Narrated& n) {
                     DrawDiceTray(n.console);
                     ShowDice(n.console, {3, 3, 4}, 3);
                     WriteMessage(n.console, "VONDALIX!");
                     // The same text a second time is a second message, one for each three, and
                     // must not be merged with the first.
                     WriteMessage(n.console, "VONDALIX!");
                     // A score of 0 gives no line here; only the 4 shown at the end is said.
                     ShowTurnScore(n.console, 1, 0);
                     DrawDiceTray(n.console);
                     ShowDice(n.console, {4}, 1);
                     EraseDiceTray(n.console);
                     ShowTurnScore(n.console, 1, 4);
                   },
                   {"Ann rolls 3, 3, 4", "VONDALIX!", "VONDALIX!", "Ann rolls 4", "Ann: score 4"}},
        ScreenCase{
            "a round settled: winner, money, new ante",
            ShowTwoSeatBoard,
            [](Narrated& n) {
              // Bob takes Ann's ante of 10, so she goes from 100 to 90 and he to 110. The bank
              // does not change and is not mentioned.
              n.session.roundState.bestSeat = 2;
              SettleRound(n.context, n.session);
            },
            {"Bob wins Round # 1 !", "Ann: $90", "Bob: $110", "Minimum bet is now 11", "Ante 11"}},
        ScreenCase{
            "a winning borrower repays; a loser left below the ante shows --",
            [](Narrated& n) {
              n.session = RoundSession({{"Ann", 20}, {"Bob", 20}}, 20, 7, 50);
              // Seat 1, Ann, owes 8. She wins Bob's 20 and has 40, then repays 12, which leaves 28
              // and lifts the bank from 50 to 62. Bob is left with 0, below the ante, so his score
              // shows as "--".
              n.session.roundState.loans = LoanTable{{8}, {1}, 2};
              DrawBoard(n.console, n.session);
            },
            [](Narrated& n) { SettleRound(n.context, n.session); },
            {"Ann wins Round # 7 !", "Bank $62", "Ann: $28, repays $12", "Bob: $0, score --"}},
        ScreenCase{
            "a loan taken, an elimination and a return",
            [](Narrated& n) {
              n.session = RoundSession({{"Ann", 100}, {"Bob", 4}, {"Cy", 0}, {"Di", 6}}, 10, 3, 50);
              DrawBoard(n.console, n.session);
              n.console.MoveCursor(SeatRow(4), kLabelColumn);
              n.console.PutText("PLAYER ELIMINATED");
              // Di, in seat 4, starts out eliminated both in the session and on the drawn board,
              // so that her return is a visible change.
              n.session.eliminatedSeats = {4, 0, 0, 0, 0};
            },
            [](Narrated& n) {
              // At an ante of 6 each seat below Ann meets a different outcome: Bob has 4 and
              // borrows 2, taking the bank to 48; Cy has nothing and is eliminated; Di has exactly
              // 6, which is enough to bring her back.
              n.session.ante = 6;
              // One answer is enough, because only Bob is asked; Cy goes out without a question.
              n.keys.Type("y");
              ResolveShortfalls(n.context, n.session);
            },
            {"Bob! Borrow from the Bank (Y/N)? y", "Bank $48", "Bob: $6, loan $2",
             "Cy: score --, PLAYER ELIMINATED", "Di: back in play"}},
        ScreenCase{"the Hall of Fame, one line a record",
                   ShowTwoSeatBoard,
                   [](Narrated& n) { ShowHallOfFame(n.console, n.files, 15, "Ann", 6, 3); },
                   {"HALL OF FAME", "Player, Round, # of Players", "Ann, 6, 3"}},
        ScreenCase{
            "the menu answered, and GAME OVER",
            nullptr,
            [](Narrated& n) {
              // The space passes the title screen, y answers the monitor question and q quits from
              // the menu.
              n.keys.Type(" yq");
              RunProgram(n.context, n.session);
            },
            {"Vondalix", "This game is intended for ENTERTAINMENT PURPOSES ONLY",
             "Press any key to continue", "Do you have a color monitor? y",
             "New game, Continue previous, Play Computer or Quit (N/C/P/Q) q", "GAME OVER."}},
        ScreenCase{
            "notices: a game not saved, the wait for the Hall of Fame",
            ShowTwoSeatBoard,
            [](Narrated& n) {
              n.files.replaceError = "the disk is full";
              n.keys.Type("y ");
              OfferSaveOnQuit(n.console, n.files, 15, n.session);
              // Reset before the next step, since the Hall of Fame works on the same file system
              // and would meet the same error.
              n.files.replaceError.clear();
              n.files.lockHeldElsewhere = true;
              // The lock is held for enough tries that the wait is announced, yet it does come
              // free, so the record still follows the notice.
              n.files.freeLockAfterTries = 30;
              ShowHallOfFame(n.console, n.files, 15, "Ann", 6, 2);
            },
            {"Save game (Y/N)? y", "Game NOT saved: the disk is full", "HALL OF FAME",
             "Player, Round, # of Players",
             "Waiting for the Hall of Fame: kwfame.rdb is locked by another program", "Ann, 6, 2"}},
        ScreenCase{"a question answered by a key",
                   nullptr,
                   [](Narrated& n) {
                     n.keys.Type("y");
                     LoadHighlightColour(n.console, n.files);
                   },
                   {"Do you have a color monitor? y"}},
        ScreenCase{"setup: the answers once each, typing and erasing echoed",
                   nullptr,
                   [](Narrated& n) {
                     n.keys.Type("7");  // refused: asked again
                     // The 2 answers the player count by itself. The money is typed as 150, the
                     // backspace takes off the 0, and Enter accepts 15, so the finished line shows
                     // only the 15.
                     n.keys.Type("2150\b\r");
                     // The Tab comes out as a blank in the narrated line, hence the two spaces
                     // before "Bo" below.
                     n.keys.Type("Ann\r\tBo\r");
                     SetUpNewGame(n.context, n.session);
                   },
                   {"How many players (max. = 6) ? 7", "How many players (max. = 6) ? 2",
                    "Amount each player starts with (min. = $10) ? 15", "Name of Player # 1 ? Ann",
                    "Name of Player # 2 ?  Bo"}},
        ScreenCase{"a game against the computer: its introduction, its roll and choice",
                   nullptr,
                   [](Narrated& n) {
                     n.keys.Type("Zed\r");
                     SetUpComputerGame(n.context, n.session);
                     StartGame(n.context, n.session);
                     // Five dice, then two, then one. The three threes are set aside and add
                     // nothing, Dr. No keeps the 2 for a score of 2, and the last die, a 6, makes
                     // it 8. Too few faces here would leave a roll without its scripted dice.
                     n.random.QueueFaces({3, 3, 3, 2, 5, 2, 5, 6});
                     n.keys.Escape();  // Zed leaves at his roll prompt
                     PlayRoundTurns(n.context, n.session);
                   },
                   {"This is a two-player game only!",
                    "You against the computer - Good Luck!",
                    "Starting Money is $100 and ante is 10 to start. Computer starts first.",
                    "And your name is ? Zed",
                    "Round 1, bank $100, ante 10",
                    "Dr. No: $100",
                    "Zed: $100",
                    "Dr. No ! goes first.",
                    "Dr. No rolls 3, 3, 3, 2, 5",
                    "VONDALIX!",
                    "VONDALIX!",
                    "VONDALIX!",
                    "Dr. No ! goes first.",
                    "Dr. No rolls 2, 5",
                    "Dr. No chooses 2",
                    "Dr. No: score 2",
                    "Dr. No ! goes first.",
                    "Dr. No rolls 6",
                    "Dr. No: score 8",
                    "Zed ! Press ANY KEY to roll dice."}}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
      // The index names the case because gtest accepts only letters, digits and underscores, while
      // `what` holds spaces and commas.
      return "Case" + std::to_string(info.index);
    });

}  // namespace
}  // namespace vondalix::testing

namespace vondalix::testing {
namespace {

// What a scenario leaves behind, to compare a run with the reserved keys against one without.
struct Outcome {
  GameSession session;
  Screen screen;
  std::vector<std::string> lines;
};

Key F2() { return kRepeatKey; }
// At an open prompt F2 says the prompt again. F3 says the round line and a line for each player,
// adds the dice when some are on the tray, and says "No game in progress." when there is no game.
Key F3() { return kStandingsKey; }

// Runs `play` on a fresh narrated core whose keys are `script`.
Outcome Play(const std::function<void(Narrated&)>& play, const std::vector<Key>& script) {
  Narrated n;
  // The whole script is queued before play starts, so a scenario must use up its keys in exactly
  // this order.
  for (const Key& key : script) n.keys.Press(key);
  play(n);
  n.Settle();
  // Returned by value, since the narrated core is gone once this function ends.
  return {n.session, n.console.screen(), n.sink.lines};
}

std::vector<Key> Keys(std::string_view text) {
  std::vector<Key> keys;
  // The cast keeps a character above 127 from becoming negative where char is signed.
  for (char c : text) keys.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  return keys;
}

// Joins scripts, so a reserved key can be spliced in at an exact point. The left side is taken by
// value and extended, which leaves the caller's vector as it was.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The reserved keys change nothing in the game: the run with them ends as the one without,
// and says the same lines besides their own (and the open line taken up again after them).
void ExpectSameGame(const Outcome& with, const Outcome& without) {
  // An equal screen shows that the reserved keys drew nothing and left the cursor where it was.
  EXPECT_EQ(with.screen, without.screen);
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    EXPECT_EQ(with.session.Seat(seat).name, without.session.Seat(seat).name);
    EXPECT_EQ(with.session.Seat(seat).money, without.session.Seat(seat).money);
  }
  EXPECT_EQ(with.session.bank, without.session.bank);
  EXPECT_EQ(with.session.ante, without.session.ante);
  EXPECT_EQ(with.session.round, without.session.round);
  EXPECT_EQ(with.session.turn.turnScore, without.session.turn.turnScore);
  EXPECT_EQ(with.session.roundState.bestSeat, without.session.roundState.bestSeat);
  EXPECT_EQ(with.session.roundState.bestScore, without.session.roundState.bestScore);
}

const std::string kZedRolls = "Zed ! Press ANY KEY to roll dice.";

void ComputerRound(Narrated& n) {
  // Seat 1 is played by the computer, so the keys of a script go to Zed's prompts alone.
  n.session = RoundSession({{"Dr. No", 100}, {"Zed", 100}}, 10, 1, 100, GameKind::VersusComputer);
  DrawBoard(n.console, n.session);
  // Dr. No: three threes, then 2 of 2, 5, then a last 6. Zed: the same.
  n.random.QueueFaces({3, 3, 3, 2, 5, 2, 5, 6, 3, 3, 3, 2, 5, 2, 5, 6});
  PlayRoundTurns(n.context, n.session);
}

TEST(ReservedKeysTest, AtARollPromptAndAChoiceTheySayTheirLinesAndChangeNothing) {
  // A key for each of Zed's three rolls, and 2 at the choice.
  const Outcome without = Play(ComputerRound, Keys("  2 "));
  // F2 and F3 come at the first roll prompt, and the second F3 at the choice, after two rolls.
  // Without them the keys are the same four as above.
  const Outcome with =
      Play(ComputerRound, std::vector{F2(), F3()} + Keys("  ") + std::vector{F3()} + Keys("2 "));
  ExpectSameGame(with, without);

  const std::vector<std::string>& lines = with.lines;
  const auto prompt = std::find(lines.begin(), lines.end(), kZedRolls);
  ASSERT_NE(prompt, lines.end());
  // The prompt, its repeat by F2, then the three lines of F3. Dr. No has finished with 8 and Zed
  // has yet to score.
  EXPECT_EQ(std::vector<std::string>(prompt, prompt + 5),
            (std::vector<std::string>{kZedRolls, kZedRolls, "Round 1, bank $100, ante 10",
                                      "Dr. No: $100, score 8", "Zed: $100, score 0"}));
  const auto choice = std::find(prompt, lines.end(), "Zed! Choose lowest number.");
  ASSERT_NE(choice, lines.end());
  // The dice are now on the tray, so F3 adds the 2 and 5 still to choose from. The prompt is then
  // said afresh, and that new line takes the answer.
  EXPECT_EQ(std::vector<std::string>(choice, choice + 6),
            (std::vector<std::string>{"Zed! Choose lowest number.", "Round 1, bank $100, ante 10",
                                      "Dr. No: $100, score 8", "Zed: $100, score 0", "Dice: 2, 5",
                                      "Zed! Choose lowest number. 2"}));
}

void NameTheComputersOpponent(Narrated& n) { SetUpComputerGame(n.context, n.session); }

TEST(ReservedKeysTest, InANameTheyInterruptTheTypingWhichThenGoesOn) {
  const Outcome with = Play(NameTheComputersOpponent, Keys("Z") + std::vector{F3()} + Keys("e") +
                                                          std::vector{F2()} + Keys("d\r"));
  EXPECT_EQ(with.session.Seat(2).name, "Zed");
  // Only the end is compared; the introduction to the computer game comes before it.
  const std::vector<std::string> tail(with.lines.end() - 4, with.lines.end());
  // A reserved key closes the line at what has been typed, and the line reopens with that text. F3
  // stops it at "Z"; the e then goes onto the reopened line, F2 stops it at "Ze", and the d
  // completes "Zed".
  EXPECT_EQ(tail, (std::vector<std::string>{"And your name is ? Z", "No game in progress.",
                                            "And your name is ? Ze", "And your name is ? Zed"}));
}

void AnteAfterRoundSix(Narrated& n) {
  n.session = RoundSession({{"Ann", 60}, {"Bob", 40}}, 10, 6, 100);
  // Bob, in seat 2, owes 5. He loses the round, so the loan still stands and shows up in the
  // standings.
  n.session.roundState.loans = LoanTable{{5}, {2}, 2};
  DrawBoard(n.console, n.session);
  SettleRound(n.context, n.session);
}

TEST(ReservedKeysTest, AtTheNewAntePromptTheySayTheirLinesAndTheAnteIsAsTyped) {
  const Outcome without = Play(AnteAfterRoundSix, Keys("15\r"));
  // The ante of 15 is split around the two reserved keys, so a lost or doubled digit would show in
  // the result.
  const Outcome with = Play(AnteAfterRoundSix, Keys("1") + std::vector{F3(), F2()} + Keys("5\r"));
  ExpectSameGame(with, without);
  EXPECT_EQ(with.session.ante, 15);
  const auto prompt = std::find(with.lines.begin(), with.lines.end(), "Ann! New Minimum Bet ? 1");
  ASSERT_NE(prompt, with.lines.end());
  // F3 breaks in after the 1 and F2 follows at once, which is why "? 1" appears twice before "?
  // 15". The standings already show round 7 and the money as settled, 70 and 30, but still the old
  // ante of 10, as the new one is not yet entered.
  EXPECT_EQ(std::vector<std::string>(prompt, prompt + 6),
            (std::vector<std::string>{"Ann! New Minimum Bet ? 1", "Round 7, bank $100, ante 10",
                                      "Ann: $70, score 0", "Bob: $30, loan $5, score 0",
                                      "Ann! New Minimum Bet ? 1", "Ann! New Minimum Bet ? 15"}));
}

// The page's switch: with it off, F2 and F3 are the game's like any other key; it is asked
// only when one of them is taken.
TEST(ReservedKeysTest, WithAPredicateTheyAreTheNarratorsOnlyWhileItHolds) {
  Narrated n;
  ShowTwoSeatBoard(n);
  n.Settle();
  n.sink.lines.clear();
  bool reserved = false;
  int asked = 0;
  // A second reader over the same scripted keys. It counts how often the predicate is asked, and
  // `reserved` can be switched between two reads.
  NarratedKeys keys(n.keys, n.narrator, [&] {
    ++asked;
    return reserved;
  });
  for (const Key& key : Keys("a") + std::vector{F2(), F3()} + Keys("b")) n.keys.Press(key);

  EXPECT_EQ(keys.WaitKey(std::nullopt), Key::Char('a'));
  EXPECT_EQ(asked, 0);
  // The predicate says no, so F2 is returned to the caller and nothing is narrated.
  EXPECT_EQ(keys.WaitKey(std::nullopt), F2());
  EXPECT_TRUE(n.sink.lines.empty());
  reserved = true;
  // F3 is now taken by the narrator, and the same call reads on until it has a key for the game,
  // the b.
  EXPECT_EQ(keys.WaitKey(std::nullopt), Key::Char('b'));
  // Once for F2 and once for F3; neither a nor b asks.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(n.sink.lines.front(), "Round 1, bank $100, ante 10");
}

}  // namespace
}  // namespace vondalix::testing
