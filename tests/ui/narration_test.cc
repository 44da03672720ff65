/*
 * Runs the game's own functions on fake keys, clock, random numbers and files, and compares the
 * lines the narrator says with the expected ones. Narrated wires the parts as a terminal or a page
 * would: keys pass through NarratedKeys to the console, the narrator watches that console, and
 * what it has been told reaches the Transcript at a wait. Hence the tests call Settle or Flush
 * before they read the last lines. One table of cases runs on both hosts, and further tests
 * compare a run with reserved keys pressed against the same run without them.
 */
#include "ui/narration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/end_keeper.h"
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
// applied; an unfinished open line last. `batches` counts the lines of each batch.
class Transcript final : public NarrationSink {
 public:
  void SayLine(std::string_view line) override {
    lines.emplace_back(line);
    ++inBatch_;
  }
  void OpenLine(std::string_view prompt) override {
    lines.emplace_back(prompt);
    open = true;
    ++inBatch_;
  }
  void Echo(std::string_view typed) override {
    // A fatal googletest assertion returns from this void function, so with no line open the test
    // fails here and the last line is left unchanged.
    ASSERT_TRUE(open);
    lines.back() += typed;
  }
  void Unecho() override {
    ASSERT_TRUE(open);
    lines.back().pop_back();
  }
  void EndLine() override {
    ASSERT_TRUE(open);
    // Trailing blanks go when the line is closed, so a prompt whose answer is empty or erased
    // compares equal to the prompt alone, as in "Ann! Choose lowest number." after Escape. A line
    // still open keeps them.
    open = false;
    while (!lines.back().empty() && lines.back().back() == ' ') lines.back().pop_back();
  }
  void EndBatch() override {
    batches.push_back(inBatch_);
    inBatch_ = 0;
  }
  std::vector<std::string> lines;
  std::vector<int> batches;
  bool open = false;

 private:
  int inBatch_ = 0;
};

class RecordingKeeper final : public EndKeeper {
 public:
  // A later call replaces the files held before, so an empty list means that nothing is held any
  // more.
  void Hold(std::vector<HeldFile> files) override {
    ++holds;
    held = std::move(files);
  }
  int holds = 0;
  std::vector<HeldFile> held;
};

// The two hosts' wiring of the narrated core: the terminal's (no screen drawn, F2 and F3 with
// their Alt bindings, no keeper of the end) and the page's (the grid presented beside the
// narrator, F2 and F3 behind the page's switch, a keeper of the end watching beside it).
enum class Host { Terminal, Page };

std::string HostName(Host host) { return host == Host::Terminal ? "Terminal" : "Page"; }

struct Narrated {
  // Members are built in the order of their declaration, so host, keys and narrator have to stand
  // above narratedKeys, whose initialiser uses them. The page's predicate captures this and reads
  // readerKeysOn when it is called, so a Narrated must stay where it was built.
  explicit Narrated(Host wiring = Host::Terminal)
      : host(wiring),
        narratedKeys(keys, narrator,
                     host == Host::Terminal ? TerminalReservedKeys() : ReservedKeys{},
                     host == Host::Page ? std::function<bool()>([this] { return readerKeysOn; })
                                        : std::function<bool()>()) {
    if (host == Host::Page) context.endKeeper = &keeper;
  }
  // A wait: what was told is said.
  void Settle() { console.WaitUntil(clock.now); }

  Host host;
  FakeClock clock;
  ScriptedKeys keys{clock};
  GameSession session;
  Transcript sink;
  Narrator narrator{session, sink};
  bool readerKeysOn = true;
  NarratedKeys narratedKeys;
  RecordingPresenter presenter;
  Console console{presenter, narratedKeys, clock};
  // Members are destroyed in reverse order, so this handle goes before the console and the
  // narrator that it ties together.
  WatcherHandle narrating = console.Attach(narrator);
  RecordingToneSink tones;
  Speaker speaker{clock, console, tones};
  FixedRandom random;
  MemoryFileSystem files;
  RecordingKeeper keeper;
  GameContext context{console, speaker, random, clock, files, 15};
};

void ShowTwoSeatBoard(Narrated& n) {
  // After the seats come the ante, the round and the bank, so 10, 1, 100 is said as "Round 1, bank
  // $100, ante 10".
  n.session = RoundSession({{"Ann", 100}, {"Bob", 100}}, 10, 1, 100);
  DrawBoard(n.console, n.session);
}

// Bob's turn in round 1, after Ann's, whose score is the one to beat.
void BobToPlay(Narrated& n, int annsScore) {
  ShowTwoSeatBoard(n);
  n.session.roundState.bestSeat = 1;
  // The score is set by hand, so Ann's turn is neither played nor said. Low scores are the good
  // ones: with 2 to beat, a 4 already loses.
  n.session.roundState.bestScore = annsScore;
}

struct ScreenCase {
  const char* what;
  std::function<void(Narrated&)> before;  // already said when the change comes
  std::function<void(Narrated&)> change;
  std::vector<std::string> lines;
};

class ScreenLinesTest : public ::testing::TestWithParam<std::tuple<Host, ScreenCase>> {};

TEST_P(ScreenLinesTest, SaysWhatTheGameDid) {
  const auto& [host, c] = GetParam();
  Narrated n(host);
  if (c.before) c.before(n);
  n.Settle();
  // The wait comes before the clearing, so lines still due from the first step are said and
  // dropped here and do not mix with those of the change.
  n.sink.lines.clear();
  c.change(n);
  // A change may end without a wait of its own, as the case that just calls Tell does, and this
  // brings out what is still unsaid.
  n.Settle();
  EXPECT_EQ(n.sink.lines, c.lines) << c.what;
}

const ScreenCase kScreenCases[] = {
    ScreenCase{"title screen",
               nullptr,
               [](Narrated& n) { ShowTitleScreen(n.console); },
               {"Vondalix", "This game is intended for ENTERTAINMENT PURPOSES ONLY"}},
    ScreenCase{"board at the start of a game",
               nullptr,
               [](Narrated& n) { ShowTwoSeatBoard(n); },
               {"Round 1, bank $100, ante 10", "Ann: $100", "Bob: $100"}},
    ScreenCase{"the board drawn again says nothing",
               ShowTwoSeatBoard,
               [](Narrated& n) { DrawBoard(n.console, n.session); },
               {}},
    ScreenCase{"a roll, and the same faces again",
               ShowTwoSeatBoard,
               [](Narrated& n) {
                 // Two rolls with the same faces are two events and are both said, unlike a
                 // repeated message, which a later case expects once.
                 for (int roll = 0; roll < 2; ++roll) {
                   DrawDiceTray(n.console);
                   ShowDice(n.console, 2, {5, 2, 3, 1, 6}, 5);
                   ClearMessageLine(n.console);
                 }
               },
               {"Bob rolls 5, 2, 3, 1, 6", "Bob rolls 5, 2, 3, 1, 6"}},
    ScreenCase{"a person's turn: its seat and prompt once, then roll; threes, choices, last die; "
               "no line for the key that rolls",
               ShowTwoSeatBoard,
               [](Narrated& n) {
                 // The keys alternate between rolls and choices. The x rolls 3, 3, 4, 5, 6, and
                 // the two threes leave play with no choice asked. The first space rolls 4, 5, 6,
                 // where 4 is chosen; the second rolls 5, 6, where 5 makes 9; the last rolls a
                 // single 6, which counts without a choice and makes 15. After their first use in
                 // the turn, the prompts are said as "roll" and "choose".
                 n.random.QueueFaces({3, 3, 4, 5, 6, 4, 5, 6, 5, 6, 6});
                 n.keys.Type("x 4 5 ");
                 PlayTurn(n.context, n.session, 1);
               },
               {"Ann's turn", "Ann ! Press ANY KEY to roll dice.", "Ann rolls 3, 3, 4, 5, 6",
                "VONDALIX!", "VONDALIX!", "roll", "4, 5, 6", "Ann! Choose lowest number. 4",
                "score 4", "roll", "5, 6", "choose 5", "score 9", "roll", "6", "score 15"}},
    ScreenCase{"Sorry! with the score to beat, and no roll after it",
               [](Narrated& n) { BobToPlay(n, 2); },
               [](Narrated& n) {
                 // Ann's 2 is out of reach once the 4 is chosen, so the turn ends with four dice
                 // unrolled, and the script holds no key for another roll.
                 n.random.QueueFaces({4, 5, 6, 6, 6});
                 n.keys.Type(" 4");
                 PlayTurn(n.context, n.session, 2);
               },
               {"Bob's turn", "Bob ! Press ANY KEY to roll dice.", "Bob rolls 4, 5, 6, 6, 6",
                "Bob! Choose lowest number. 4", "score 4",
                "Sorry! You can't beat Ann's 2. Turn is over."}},
    ScreenCase{"threes that end a turn with several dice in the tray: no roll after them",
               ShowTwoSeatBoard,
               [](Narrated& n) {
                 // The four threes use up the remaining dice and add nothing to the score of 1, so
                 // neither a roll prompt nor a new score follows them.
                 n.random.QueueFaces({1, 2, 4, 5, 6, 3, 3, 3, 3});
                 n.keys.Type(" 1 ");
                 PlayTurn(n.context, n.session, 1);
               },
               {"Ann's turn", "Ann ! Press ANY KEY to roll dice.", "Ann rolls 1, 2, 4, 5, 6",
                "Ann! Choose lowest number. 1", "score 1", "roll", "3, 3, 3, 3", "VONDALIX!",
                "VONDALIX!", "VONDALIX!", "VONDALIX!"}},
    ScreenCase{"an illegal choice, and the prompt asked again",
               ShowTwoSeatBoard,
               [](Narrated& n) {
                 n.random.QueueFaces({1, 2, 4, 5, 6});
                 // There is no 3 among the faces, so this choice is refused. The Escape after it
                 // reads as 0 and is refused in the same words. Neither changes the score, and the
                 // 1 is then accepted.
                 n.keys.Type(" 3");
                 n.keys.Escape();  // no number: asked again
                 n.keys.Type("1");
                 n.keys.Escape();  // Ann leaves at her next roll prompt
                 PlayTurn(n.context, n.session, 1);
               },
               {"Ann's turn", "Ann ! Press ANY KEY to roll dice.", "Ann rolls 1, 2, 4, 5, 6",
                "Ann! Choose lowest number. 3", "Illegal move! You don't have a 3 ! Wait!",
                "Ann! Choose lowest number.", "Illegal move! You don't have a 0 ! Wait!",
                "Ann! Choose lowest number. 1", "score 1", "roll"}},
    ScreenCase{"a round settled: winner and the money moved, money, the new ante once",
               ShowTwoSeatBoard,
               [](Narrated& n) {
                 n.session.roundState.bestSeat = 2;
                 SettleRound(n.context, n.session);
               },
               {"Bob wins round 1, takes $10", "Ann: $90", "Bob: $110", "Minimum bet is now 11"}},
    ScreenCase{"a winning borrower repays; a loser left below the ante is out, in words",
               [](Narrated& n) {
                 n.session = RoundSession({{"Ann", 20}, {"Bob", 20}}, 20, 7, 50);
                 // Ann has borrowed 8 and pays back 12 out of her winnings: 20 + 20 - 12 = 28 for
                 // her and 50 + 12 = 62 for the bank. Bob loses his whole 20 and is left with 0,
                 // below the ante of 20.
                 n.session.roundState.loans = LoanTable{{8}, {1}, 2};
                 DrawBoard(n.console, n.session);
               },
               [](Narrated& n) { SettleRound(n.context, n.session); },
               {"Ann wins round 7, takes $20, repays $12", "Bank $62", "Ann: $28", "Bob: $0, out"}},
    ScreenCase{"a losing borrower repays nothing",
               [](Narrated& n) {
                 n.session = RoundSession({{"Ann", 20}, {"Bob", 20}}, 20, 7, 50);
                 // The second list names the borrower's seat, so the same loan is now Bob's. He
                 // loses and repays nothing: Ann ends at 20 + 20 = 40, the bank is unchanged and
                 // no bank line is said.
                 n.session.roundState.loans = LoanTable{{8}, {2}, 2};
                 DrawBoard(n.console, n.session);
               },
               [](Narrated& n) { SettleRound(n.context, n.session); },
               {"Ann wins round 7, takes $20", "Ann: $40", "Bob: $0, out"}},
    ScreenCase{
        "the computer sets the ante: said once, without a leftover",
        [](Narrated& n) {
          // After round 6 a human winner is asked for a new minimum bet, as a case further down
          // shows. Here the computer wins that round, so no key is queued and no prompt is
          // expected.
          n.session =
              RoundSession({{"Dr. No", 100}, {"Zed", 110}}, 10, 6, 100, GameKind::VersusComputer);
          DrawBoard(n.console, n.session);
        },
        [](Narrated& n) { SettleRound(n.context, n.session); },
        {"Dr. No wins round 6, takes $10", "Dr. No: $110", "Zed: $100", "Dr. No sets ante at 25"}},
    ScreenCase{
        "a loan taken, an elimination and a return",
        [](Narrated& n) {
          n.session = RoundSession({{"Ann", 100}, {"Bob", 4}, {"Cy", 0}, {"Di", 6}}, 10, 3, 50);
          n.session.eliminatedSeats = {4, 0, 0, 0, 0};
          DrawBoard(n.console, n.session);
        },
        [](Narrated& n) {
          // With an ante of 6, Bob has 4, is asked and borrows 2, which takes the bank from 50 to
          // 48. Cy has nothing and is not asked, so one y is enough. Di holds exactly 6, which is
          // enough to come back into play.
          n.session.ante = 6;
          n.keys.Type("y");
          ResolveShortfalls(n.context, n.session);
        },
        {"Bob! Borrow from the Bank (Y/N)? y", "Bob: $6, loan $2", "Bank $48", "Cy: eliminated",
         "Di: back in play"}},
    ScreenCase{"a loan question, the next round, and the borrower's roll prompt as written",
               [](Narrated& n) {
                 n.session = RoundSession({{"Ann", 100}, {"Bob", 4}}, 4, 3, 50);
                 DrawBoard(n.console, n.session);
               },
               [](Narrated& n) {
                 // The ante is raised directly in the session, and the new value is said in the
                 // round line before Bob's turn. Bob has 4 of the 10 he needs, so the loan is 6
                 // and the bank falls from 50 to 44.
                 n.session.ante = 10;
                 n.keys.Type("y");
                 ResolveShortfalls(n.context, n.session);
                 n.keys.Escape();
                 PlayTurn(n.context, n.session, 2);
               },
               {"Bob! Borrow from the Bank (Y/N)? y", "Bob: $10, loan $6", "Bank $44",
                "Round 3, ante 10", "Bob's turn", "Bob ! Press ANY KEY to roll dice."}},
    ScreenCase{
        "seats with empty names are there, and said as Seat N; names keep every letter",
        nullptr,
        [](Narrated& n) {
          // The hex escape in the third name ends before the y because y is no hex digit; a letter
          // from a to f in that place would be read as part of the escape.
          n.session = RoundSession({{"Ann", 10}, {"", 10}, {"C\xFEy", 10}}, 1, 1, 15);
          DrawBoard(n.console, n.session);
          // Five threes use up the dice in one roll, so one key is enough for the turn. Settling
          // at an ante of 1 then takes 1 from each of the two other seats: 10 + 2 = 12 for seat 2
          // and 9 for the others.
          n.random.QueueFaces({3, 3, 3, 3, 3});
          n.keys.Type(" ");
          PlayTurn(n.context, n.session, 2);
          SettleRound(n.context, n.session);
        },
        {"Round 1, bank $15, ante 1", "Ann: $10", "Seat 2: $10", "C\xFEy: $10", "Seat 2's turn",
         "Seat 2 ! Press ANY KEY to roll dice.", "Seat 2 rolls 3, 3, 3, 3, 3", "VONDALIX!",
         "VONDALIX!", "VONDALIX!", "VONDALIX!", "VONDALIX!",
         "PERFECT SCORE! Congratulations, Seat 2 !", "Seat 2 wins round 1, takes $2", "Ann: $9",
         "Seat 2: $12", "C\xFEy: $9", "Minimum bet is now 1"}},
    ScreenCase{"the Hall of Fame, one line a record",
               ShowTwoSeatBoard,
               [](Narrated& n) { ShowHallOfFame(n.console, n.files, 15, "Ann", 6, 3); },
               {"HALL OF FAME", "Player, Round, # of Players", "Ann, 6, 3"}},
    ScreenCase{"a full Hall of Fame: all five records",
               ShowTwoSeatBoard,
               [](Narrated& n) {
                 Bytes table;
                 for (int round : {2, 3, 4, 5}) {
                   const Bytes record = EncodeFameRecord("Old", round, 2);
                   table.insert(table.end(), record.begin(), record.end());
                 }
                 n.files.files[kHallOfFameFile] = table;
                 ShowHallOfFame(n.console, n.files, 15, "Ann", 6, 3);
               },
               {"HALL OF FAME", "Player, Round, # of Players", "Old, 2, 2", "Old, 3, 2",
                "Old, 4, 2", "Old, 5, 2", "Ann, 6, 3"}},
    ScreenCase{"the menu answered, and GAME OVER",
               nullptr,
               [](Narrated& n) {
                 // No display setting is stored, so the colour question comes between the title
                 // and the menu: the space passes the title, y answers the question and q quits.
                 // Cases that store a setting first do not meet the question.
                 n.keys.Type(" yq");
                 RunProgram(n.context, n.session);
               },
               {"Vondalix", "This game is intended for ENTERTAINMENT PURPOSES ONLY",
                "Press any key to continue", "Do you have a color monitor? y",
                "New game, Continue previous, Play Computer or Quit (N/C/P/Q) q", "GAME OVER."}},
    ScreenCase{
        "Esc in the middle of a turn, Y, and GAME OVER.",
        nullptr,
        [](Narrated& n) {
          n.files.files[kDisplaySettingFile] = {4, 0};
          n.keys.Type(" n2");
          n.keys.Type("10\rAnn\rBob\r");
          n.random.QueueFaces({1, 2, 4, 5, 6});
          n.keys.Type(" 1");
          n.keys.Escape();
          n.keys.Type("y");
          RunProgram(n.context, n.session);
          // A wait comes first so that the closing lines are in the transcript before it is cut
          // down to its last five.
          n.Settle();
          n.sink.lines.erase(n.sink.lines.begin(), n.sink.lines.end() - 5);
        },
        {"Ann! Choose lowest number. 1", "score 1", "roll", "Save game (Y/N)? y", "GAME OVER."}},
    ScreenCase{"Esc at the new-ante prompt, and the lines go on, at waits for no key too",
               [](Narrated& n) {
                 n.session = RoundSession({{"Ann", 60}, {"Bob", 40}}, 10, 6, 100);
                 DrawBoard(n.console, n.session);
               },
               [](Narrated& n) {
                 // The 1 goes into the new-ante prompt and Escape quits it without an answer, so
                 // the line stays as typed. The money has moved by then, 60 + 10 = 70 and 40 - 10
                 // = 30, and the n answers the question about saving.
                 n.keys.Type("1");
                 n.keys.Escape();
                 n.keys.Type("n");
                 SettleRound(n.context, n.session);
                 OfferSaveOnQuit(n.console, n.files, 15, n.session);
                 // Said at a wait with no key: the Hall of Fame.
                 ShowHallOfFame(n.console, n.files, 15, "Ann", 6, 2);
               },
               {"Ann wins round 6, takes $10", "Ann: $70", "Bob: $30", "Ann! New Minimum Bet ? 1",
                "Save game (Y/N)? n", "HALL OF FAME", "Player, Round, # of Players", "Ann, 6, 2"}},
    ScreenCase{
        "notices: a game not saved, the wait for the Hall of Fame",
        ShowTwoSeatBoard,
        [](Narrated& n) {
          n.files.replaceError = "the disk is full";
          n.keys.Type("y ");
          OfferSaveOnQuit(n.console, n.files, 15, n.session);
          n.files.replaceError.clear();
          n.files.lockHeldElsewhere = true;
          // The lock comes free only after 30 tries, yet the notice about waiting is expected
          // once.
          n.files.freeLockAfterTries = 30;
          ShowHallOfFame(n.console, n.files, 15, "Ann", 6, 2);
        },
        {"Save game (Y/N)? y", "Game NOT saved: the disk is full", "HALL OF FAME",
         "Player, Round, # of Players",
         "Waiting for the Hall of Fame: kwfame.rdb is locked by another program", "Ann, 6, 2"}},
    ScreenCase{"a saved game that cannot be read, then the menu again without the title",
               nullptr,
               [](Narrated& n) {
                 n.files.files[kDisplaySettingFile] = {4, 0};
                 n.files.files[kSavedGameFile] = {'N', 1};
                 n.keys.Type(" c q");
                 RunProgram(n.context, n.session);
               },
               {"Vondalix", "This game is intended for ENTERTAINMENT PURPOSES ONLY",
                "Press any key to continue",
                "New game, Continue previous, Play Computer or Quit (N/C/P/Q) c",
                "Saved game cannot be read; it is kept as it is. Press any key.",
                "New game, Continue previous, Play Computer or Quit (N/C/P/Q) q", "GAME OVER."}},
    ScreenCase{"a message written again unchanged is said once; with a line between, again",
               ShowTwoSeatBoard,
               [](Narrated& n) {
                 for (int i = 0; i < 2; ++i) n.console.Tell(event::Message{"Hello"});
                 // The roll makes the third message count as new; directly after the first two it
                 // would be taken as the same message written again.
                 n.console.Tell(event::Rolled{1, {4}});
                 n.console.Tell(event::Message{"Hello"});
               },
               {"Hello", "Ann rolls 4", "Hello"}},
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
                 // The 2 is taken at once as the number of players, without Enter, and 150 with
                 // its 0 erased becomes 15.
                 n.keys.Type("2150\b\r");
                 // The Tab belongs to the second name and is said as one blank, which is why that
                 // answer stands two blanks after its question mark.
                 n.keys.Type("Ann\r\tBo\r");
                 SetUpNewGame(n.context, n.session);
               },
               {"How many players (max. = 6) ? 7", "How many players (max. = 6) ? 2",
                "Amount each player starts with (min. = $10) ? 15", "Name of Player # 1 ? Ann",
                "Name of Player # 2 ?  Bo"}},
    ScreenCase{"a game against the computer: its introduction, its turn said once, its rolls",
               nullptr,
               [](Narrated& n) {
                 n.keys.Type("Zed\r");
                 SetUpComputerGame(n.context, n.session);
                 StartGame(n.context, n.session);
                 // Dr. No uses all eight faces and needs no keys: five dice with three threes
                 // among them, then 2 and 5, of which the 2 is chosen, then a single 6, for a
                 // score of 8.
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
                "Dr. No's turn",
                "Dr. No ! goes first.",
                "Dr. No rolls 3, 3, 3, 2, 5",
                "VONDALIX!",
                "VONDALIX!",
                "VONDALIX!",
                "rolls 2, 5",
                "Dr. No chooses 2",
                "score 2",
                "rolls 6",
                "score 8",
                "Zed's turn",
                "Zed ! Press ANY KEY to roll dice."}},
};

INSTANTIATE_TEST_SUITE_P(Table, ScreenLinesTest,
                         ::testing::Combine(::testing::Values(Host::Terminal, Host::Page),
                                            ::testing::ValuesIn(kScreenCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Host, ScreenCase>>& info) {
                           // Combine varies its last argument fastest, so the remainder is the
                           // case's place in the table and a case has the same number on both
                           // hosts. The descriptions cannot serve as names, because they hold
                           // blanks and punctuation that googletest does not allow there.
                           return HostName(std::get<0>(info.param)) + "Case" +
                                  std::to_string(info.index % std::size(kScreenCases));
                         });

}  // namespace
}  // namespace vondalix::testing

namespace vondalix::testing {
namespace {

// The page's keeper of the end watches beside the narrator: it holds the saved game at every
// wait of the game, lets go when the game is left, and neither watcher takes the other's place.
TEST(NarratedPageTest, TheKeeperOfTheEndAndTheNarratorWatchSideBySide) {
  Narrated n(Host::Page);
  n.files.files[kDisplaySettingFile] = {4, 0};
  n.keys.Type(" n2");
  n.keys.Type("10\rAnn\rBob\r");
  n.random.QueueFaces({1, 2, 4, 5, 6});
  int heldAtRollPrompt = 0;
  // The count is taken whenever the screen is presented while "roll" is the last line said, so it
  // records what the keeper holds in the middle of the turn. After the run it could not be seen
  // any more, since the files have been let go by then.
  n.presenter.onPresent = [&](const Screen&) {
    if (!n.sink.lines.empty() && n.sink.lines.back() == "roll")
      heldAtRollPrompt = static_cast<int>(n.keeper.held.size());
  };
  n.keys.Type(" 1");
  n.keys.Escape();
  n.keys.Type("y");
  RunProgram(n.context, n.session);
  // Flush brings out whatever has been told since the last wait, without another wait on the
  // console.
  n.narrator.Flush();
  EXPECT_EQ(heldAtRollPrompt, 1);
  EXPECT_GT(n.keeper.holds, 1);
  EXPECT_TRUE(n.keeper.held.empty());
  ASSERT_GE(n.sink.lines.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(n.sink.lines.end() - 2, n.sink.lines.end()),
            (std::vector<std::string>{"Save game (Y/N)? y", "GAME OVER."}));
}

// What a scenario leaves behind, to compare a run with the reserved keys against one without.
struct Outcome {
  GameSession session;
  Screen screen;
  std::vector<std::string> lines;
};

// The reserved keys as a host binds them: F2 and F3 (both hosts), Alt+2 and Alt+3 (the
// terminal's second binding).
struct Binding {
  Host host;
  Key repeat;
  Key standings;
};

std::string BindingName(const Binding& b) {
  return HostName(b.host) + (b.repeat == kRepeatKey ? "F2F3" : "Alt2Alt3");
}

// Runs `play` on a fresh narrated core of `host` whose keys are `script`.
Outcome Play(Host host, const std::function<void(Narrated&)>& play,
             const std::vector<Key>& script) {
  Narrated n(host);
  // The whole script is queued before play starts, so keys that play presses itself come after it.
  // What is returned below is copied out, since n ends with this function.
  for (const Key& key : script) n.keys.Press(key);
  play(n);
  n.Settle();
  return {n.session, n.console.screen(), n.sink.lines};
}

std::vector<Key> Keys(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The reserved keys change nothing in the game: the run with them ends as the one without.
void ExpectSameGame(const Outcome& with, const Outcome& without) {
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

// The lines from the first that is `first` on, `count` of them.
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first,
                              std::size_t count) {
  const auto found = std::find(lines.begin(), lines.end(), first);
  // A missing first line gives one explaining line and not an empty list, so the failed comparison
  // shows what was sought.
  if (found == lines.end()) return {"no line \"" + first + "\""};
  const std::size_t left = static_cast<std::size_t>(lines.end() - found);
  return std::vector<std::string>(found,
                                  found + static_cast<std::ptrdiff_t>(std::min(count, left)));
}

const std::string kZedRolls = "Zed ! Press ANY KEY to roll dice.";
const std::string kZedChooses = "Zed! Choose lowest number.";

void ComputerRound(Narrated& n) {
  n.session = RoundSession({{"Dr. No", 100}, {"Zed", 100}}, 10, 1, 100, GameKind::VersusComputer);
  DrawBoard(n.console, n.session);
  // Dr. No: three threes, then 2 of 2, 5, then a last 6. Zed: the same.
  n.random.QueueFaces({3, 3, 3, 2, 5, 2, 5, 6, 3, 3, 3, 2, 5, 2, 5, 6});
  // Dr. No plays first and scores 2 + 6 = 8, which is the score to beat in the lines expected
  // during Zed's turn.
  PlayRoundTurns(n.context, n.session);
}

class ReservedKeysTest : public ::testing::TestWithParam<Binding> {};

TEST_P(ReservedKeysTest, AtRollPromptsAndAChoiceTheySayTheirLinesAndChangeNothing) {
  const Binding& b = GetParam();
  // A key for each of Zed's three rolls, and 2 at the choice.
  const Outcome without = Play(b.host, ComputerRound, Keys("  2 "));
  // Zed's own keys are the same four as in the run without. The reserved ones are set between
  // them: both at the first roll prompt, repeat alone at the second, and standings and then repeat
  // at the choice.
  const Outcome with = Play(b.host, ComputerRound,
                            std::vector{b.repeat, b.standings} + Keys(" ") + std::vector{b.repeat} +
                                Keys(" ") + std::vector{b.standings, b.repeat} + Keys("2 "));
  ExpectSameGame(with, without);

  const std::string turn = "Zed's turn, score 0, Dr. No's 8 to beat";
  EXPECT_EQ(From(with.lines, kZedRolls, 7),
            (std::vector<std::string>{kZedRolls, kZedRolls, turn, "Round 1, bank $100, ante 10",
                                      "Dr. No: $100, score 8", "Zed: $100, score 0",
                                      "Zed rolls 3, 3, 3, 2, 5"}));
  // At a later roll prompt, said as "roll", F2 says the prompt in full.
  EXPECT_EQ(From(with.lines, "roll", 2), (std::vector<std::string>{"roll", kZedRolls}));
  // At the choice, both keys say the dice.
  EXPECT_EQ(
      From(with.lines, kZedChooses, 11),
      (std::vector<std::string>{kZedChooses, turn, "Round 1, bank $100, ante 10",
                                "Dr. No: $100, score 8", "Zed: $100, score 0", "Dice: 2, 5",
                                kZedChooses, "Dice: 2, 5", kZedChooses + " 2", "score 2", "roll"}));
}

void NameTheComputersOpponent(Narrated& n) { SetUpComputerGame(n.context, n.session); }

TEST_P(ReservedKeysTest, InANameTheyInterruptTheTypingWhichThenGoesOn) {
  const Binding& b = GetParam();
  // A reserved key breaks off the open line, which stays in the transcript as far as it was typed.
  // After the reply the prompt is opened again with the text so far, and typing goes on there. So
  // the transcript holds lines ending in Z, Ze and Zed, while the name itself is Zed.
  const Outcome with =
      Play(b.host, NameTheComputersOpponent,
           Keys("Z") + std::vector{b.standings} + Keys("e") + std::vector{b.repeat} + Keys("d\r"));
  EXPECT_EQ(with.session.Seat(2).name, "Zed");
  const std::vector<std::string> tail(with.lines.end() - 4, with.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"And your name is ? Z", "No game in progress.",
                                            "And your name is ? Ze", "And your name is ? Zed"}));
}

void AnteAfterRoundSix(Narrated& n) {
  n.session = RoundSession({{"Ann", 60}, {"Bob", 40}}, 10, 6, 100);
  n.session.roundState.loans = LoanTable{{5}, {2}, 2};
  DrawBoard(n.console, n.session);
  // Settling moves 10 from Bob to Ann before it asks for the new ante, and the session is already
  // in round 7 at that point while the ante is still 10. The standings asked for at the prompt say
  // just that.
  SettleRound(n.context, n.session);
}

TEST_P(ReservedKeysTest, AtTheNewAntePromptTheySayTheirLinesAndTheAnteIsAsTyped) {
  const Binding& b = GetParam();
  const Outcome without = Play(b.host, AnteAfterRoundSix, Keys("15\r"));
  const Outcome with =
      Play(b.host, AnteAfterRoundSix, Keys("1") + std::vector{b.standings, b.repeat} + Keys("5\r"));
  ExpectSameGame(with, without);
  // The 1 typed before the reserved keys and the 5 typed after them have to reach the same line to
  // make 15.
  EXPECT_EQ(with.session.ante, 15);
  EXPECT_EQ(From(with.lines, "Ann! New Minimum Bet ? 1", 6),
            (std::vector<std::string>{"Ann! New Minimum Bet ? 1", "Round 7, bank $100, ante 10",
                                      "Ann: $70, score 0", "Bob: $30, loan $5, score 0",
                                      "Ann! New Minimum Bet ? 1", "Ann! New Minimum Bet ? 15"}));
}

// A seat is out below the ante, and in play holding exactly it.
TEST_P(ReservedKeysTest, TheStandingsSayOutOnlyBelowTheAnte) {
  const Binding& b = GetParam();
  const Outcome with = Play(
      b.host,
      [](Narrated& n) {
        n.session = RoundSession({{"Ann", 10}, {"Bob", 9}, {"Cy", 11}}, 10, 2, 50);
        DrawBoard(n.console, n.session);
        // Play has already queued the standings key, so this Escape is read after it and ends the
        // turn at the roll prompt.
        n.keys.Escape();
        PlayTurn(n.context, n.session, 1);
      },
      std::vector{b.standings});
  EXPECT_EQ(From(with.lines, "Ann's turn, score 0", 5),
            (std::vector<std::string>{"Ann's turn, score 0", "Round 2, bank $50, ante 10",
                                      "Ann: $10, score 0", "Bob: $9, out", "Cy: $11, score 0"}));
}

INSTANTIATE_TEST_SUITE_P(Bindings, ReservedKeysTest,
                         ::testing::Values(Binding{Host::Terminal, kRepeatKey, kStandingsKey},
                                           Binding{Host::Terminal, kAltRepeatKey, kAltStandingsKey},
                                           Binding{Host::Page, kRepeatKey, kStandingsKey}),
                         [](const ::testing::TestParamInfo<Binding>& info) {
                           return BindingName(info.param);
                         });

// The page's switch: with it off, F2 and F3 are the game's like any other key; it is asked
// only when one of them is taken. Alt+2 and Alt+3 are the terminal's alone.
TEST(ReservedKeysSwitchTest, WithAPredicateTheyAreTheNarratorsOnlyWhileItHolds) {
  Narrated n(Host::Page);
  ShowTwoSeatBoard(n);
  n.Settle();
  n.sink.lines.clear();
  bool reserved = false;
  int asked = 0;
  // A second NarratedKeys reads the same scripted keys as the one inside n. Its predicate works on
  // captured variables, so the test can count the calls and change the answer between two reads.
  NarratedKeys keys(n.keys, n.narrator, ReservedKeys{}, [&] {
    ++asked;
    return reserved;
  });
  for (const Key& key :
       Keys("a") + std::vector{kRepeatKey, kAltRepeatKey, kStandingsKey} + Keys("b"))
    n.keys.Press(key);

  EXPECT_EQ(keys.WaitKey(std::nullopt), Key::Char('a'));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(keys.WaitKey(std::nullopt), kRepeatKey);
  EXPECT_TRUE(n.sink.lines.empty());
  reserved = true;
  EXPECT_EQ(keys.WaitKey(std::nullopt), kAltRepeatKey);
  // The narrator takes the standings key inside this call, which then goes on to return b. With
  // the F2 passed through earlier, that makes two calls of the predicate; a, b and Alt+2 are not
  // in the page's set and cause none.
  EXPECT_EQ(keys.WaitKey(std::nullopt), Key::Char('b'));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(n.sink.lines.front(), "Round 1, bank $100, ante 10");
}

}  // namespace
}  // namespace vondalix::testing
