#include "game/turn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "ui/board.h"

namespace vondalix::testing {
namespace {

// A highlight colour that no other message uses, so that its cells show where it was used.
constexpr int kHighlight = 27;

std::vector<double> Sweep() {
  std::vector<double> sweep;
  for (int f = 540; f <= 900; f += 9) sweep.push_back(f);
  return sweep;
}

// A round about to be played, on a drawn board, with every screen the game showed kept.
class TurnTest : public ::testing::Test {
 protected:
  TurnTest() {
    rig.context.highlightColour = kHighlight;
    rig.presenter.onPresent = [this](const Screen& screen) { shown.push_back(screen); };
  }

  void Seats(std::initializer_list<Player> players, Money ante = 10,
             GameKind kind = GameKind::MultiPlayer) {
    session.kind = kind;
    session.ante = ante;
    session.round = 1;
    session.bank = 100;
    for (const Player& player : players) session.Seat(++session.playerCount) = player;
    session.turn = TurnState{1, kDiceCount, {}, 0, 0};
    session.roundState.bestScore = 31;
    session.roundState.bestSeat = 1;
    DrawBoard(rig.console, session);
  }

  // One roll of the keyboard: a key that rolls, then the faces.
  void Roll(const std::vector<int>& faces, char key = 'x') {
    rig.keys.Press(Key::Char(static_cast<std::uint8_t>(key)));
    for (int face : faces) rig.random.values.push_back((face - 0.5) / 6.0);
  }
  void Press(char key) { rig.keys.Press(Key::Char(static_cast<std::uint8_t>(key))); }

  // What the message line showed at each wait, without repeats in a row or empty lines.
  std::vector<std::string> Messages() const {
    std::vector<std::string> lines;
    for (const Screen& screen : shown) {
      std::string text = TrimRight(screen.Text(16));
      if (!text.empty() && (lines.empty() || lines.back() != text)) lines.push_back(text);
    }
    return lines;
  }
  int Count(const std::string& message) const {
    const std::vector<std::string> lines = Messages();
    return static_cast<int>(std::count(lines.begin(), lines.end(), message));
  }
  // The first screen shown whose message line begins with `text`.
  std::optional<Screen> ShownWith(std::string_view text) const {
    for (const Screen& screen : shown) {
      if (screen.Text(16, 1, static_cast<int>(text.size())) == text) return screen;
    }
    return std::nullopt;
  }

  // The waits of a tick or more: beeps and pauses, without the short waits for room in the
  // tone queue.
  std::vector<double> Waits() const {
    std::vector<double> waits;
    for (double ticks : rig.clock.WaitTicks()) {
      if (ticks >= 1) waits.push_back(ticks);
    }
    return waits;
  }

  // Every scripted key and face was used.
  void AllUsed() const {
    EXPECT_TRUE(rig.keys.script.empty()) << rig.keys.script.size() << " keys left";
    EXPECT_TRUE(rig.random.values.empty()) << rig.random.values.size() << " faces left";
  }

  std::string ScoreCell(int seat, int width = 4) const {
    return rig.Text(seat + 6, 42, 41 + width);
  }
  bool TrayErased() const {
    for (int row = 18; row <= 22; ++row) {
      if (rig.Text(row, 1, 55) != std::string(55, ' ')) return false;
    }
    return true;
  }

  Rig rig;
  GameSession session;
  std::vector<Screen> shown;
};

TEST(RollDieTest, BandsHaveClosedUpperBounds) {
  struct Band {
    double r;
    int face;
  };
  for (const Band& band :
       {Band{0, 1}, Band{1 / 6.0, 1}, Band{std::nextafter(1 / 6.0, 1), 2}, Band{1 / 3.0, 2},
        Band{0.5, 3}, Band{std::nextafter(0.5, 1), 4}, Band{2 / 3.0, 4}, Band{5 / 6.0, 5},
        Band{std::nextafter(5 / 6.0, 1), 6}, Band{0.9999, 6}, Band{std::nextafter(1.0, 0), 6}}) {
    EXPECT_EQ(RollDie(band.r), band.face) << band.r;
  }
}

// One turn of seat 2, "Ann", after seat 1, "Bea", has set the round's best score.
struct TurnCase {
  const char* title;
  int bestBefore;
  std::vector<std::vector<int>> rolls;  // each rolled by the key 'x'
  std::string choices;                  // the keys pressed at the choice prompts, in order
  int score;
  int bestAfter;
  int bestSeatAfter;
  int threes;
  std::vector<std::string> messages;  // shown in this order, others between
  bool trayErased;
};

const std::string kAnnRolls = "Ann ! Press ANY KEY to roll dice.";
const std::string kAnnChooses = "Ann! Choose lowest number.";
const std::string kSorry = "Sorry! You can't beat Bea.  Turn is over.";

class TurnCaseTest : public TurnTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(TurnCaseTest, PlaysTheTurnToItsEnd) {
  const TurnCase& c = GetParam();
  Seats({{"Bea", 100}, {"Ann", 100}});
  session.roundState.bestScore = c.bestBefore;
  // Each roll but a last die or five threes without threes needs a choice.
  std::size_t choice = 0;
  for (const std::vector<int>& roll : c.rolls) {
    Roll(roll);
    const bool threes = std::find(roll.begin(), roll.end(), 3) != roll.end();
    if (!threes && roll.size() > 1 && choice < c.choices.size()) Press(c.choices[choice++]);
  }
  ASSERT_EQ(choice, c.choices.size()) << "the case's choices do not fit its rolls";

  EXPECT_EQ(PlayTurn(rig.context, session, 2), TurnOutcome::TurnDone);

  AllUsed();
  EXPECT_EQ(session.turn.currentSeat, 2);
  EXPECT_EQ(session.turn.turnScore, c.score);
  EXPECT_EQ(session.turn.diceLeft, 0);
  EXPECT_EQ(session.turn.threesThisRoll, 0);
  EXPECT_EQ(session.roundState.bestScore, c.bestAfter);
  EXPECT_EQ(session.roundState.bestSeat, c.bestSeatAfter);
  EXPECT_EQ(ScoreCell(2, 2 + (c.score > 9 ? 2 : 1)), " " + std::to_string(c.score) + " ");
  EXPECT_EQ(rig.random.seeds.size(), c.rolls.size());  // reseeded before every roll
  const std::vector<double> notes = NoteFrequencies(rig);
  EXPECT_EQ(std::count(notes.begin(), notes.end(), 540.0), c.threes);  // a sweep per three
  EXPECT_EQ(notes.size(), 41u * c.threes + (Count(kSorry) == 1 ? 2 : 0));
  EXPECT_EQ(TrayErased(), c.trayErased);
  const std::vector<std::string> messages = Messages();
  auto at = messages.begin();
  for (const std::string& expected : c.messages) {
    at = std::find(at, messages.end(), expected);
    ASSERT_NE(at, messages.end()) << "\"" << expected << "\" missing or out of order";
    ++at;
  }
  EXPECT_EQ(TrimRight(rig.Text(16)), "");  // the turn leaves the message line clear
  const bool sorry = std::find(c.messages.begin(), c.messages.end(), kSorry) != c.messages.end();
  EXPECT_EQ(Count(kSorry), sorry ? 1 : 0);
}

// Fields: the best score before the turn; the rolls; the choice keys; then the turn score, the
// best score and seat after it, the threes rolled, the messages and whether the tray is gone.
INSTANTIATE_TEST_SUITE_P(
    Turns, TurnCaseTest,
    ::testing::Values(
        TurnCase{.title = "ThreesInOneRoll",
                 .bestBefore = 31,
                 .rolls = {{3, 3, 1, 2, 5}, {4, 6, 2}, {5, 1}, {6}},
                 .choices = "21",
                 .score = 9,
                 .bestAfter = 9,
                 .bestSeatAfter = 2,
                 .threes = 2,
                 .messages = {kAnnRolls, "VONDALIX!", kAnnRolls, kAnnChooses, kAnnRolls,
                              kAnnChooses, kAnnRolls},
                 .trayErased = true},
        TurnCase{
            .title = "ThreesOverSeveralRollsTakeTheLead",
            .bestBefore = 31,
            .rolls = {{3, 1, 2, 4, 5}, {3, 3, 2, 6}, {3, 3}},
            .choices = "",
            .score = 0,
            .bestAfter = 0,
            .bestSeatAfter = 2,
            .threes = 5,
            .messages = {kAnnRolls, "VONDALIX!", kAnnRolls, "VONDALIX!", kAnnRolls, "VONDALIX!"},
            .trayErased = true},
        TurnCase{.title = "ThreesEndingLevelWithTheBestLeaveTheTrayAndTheLead",
                 .bestBefore = 0,
                 .rolls = {{3, 3, 3, 3, 2}, {3}},
                 .choices = "",
                 .score = 0,
                 .bestAfter = 0,
                 .bestSeatAfter = 1,
                 .threes = 5,
                 .messages = {"VONDALIX!", kAnnRolls, "VONDALIX!"},
                 .trayErased = false},
        TurnCase{.title = "FiveThreesInTheFirstRoll",
                 .bestBefore = 0,
                 .rolls = {{3, 3, 3, 3, 3}},
                 .choices = "",
                 .score = 0,
                 .bestAfter = 0,
                 .bestSeatAfter = 2,
                 .threes = 5,
                 .messages = {kAnnRolls, "VONDALIX!", "PERFECT SCORE! Congratulations, Ann !"},
                 .trayErased = true},
        TurnCase{.title = "TheLastDieCountsWithoutAChoice",
                 .bestBefore = 31,
                 .rolls = {{1, 2, 4, 5, 6}, {2, 4, 5, 6}, {4, 5, 6}, {5, 6}, {6}},
                 .choices = "1245",
                 .score = 18,
                 .bestAfter = 18,
                 .bestSeatAfter = 2,
                 .threes = 0,
                 .messages = {kAnnRolls, kAnnChooses, kAnnRolls, kAnnChooses, kAnnRolls},
                 .trayErased = true},
        TurnCase{.title = "ALegalChoiceNeedNotBeTheLowest",
                 .bestBefore = 31,
                 .rolls = {{1, 6, 2, 2, 5}, {1, 2, 2, 5}, {1, 2, 5}, {1, 5}, {1}},
                 .choices = "6221",
                 .score = 12,
                 .bestAfter = 12,
                 .bestSeatAfter = 2,
                 .threes = 0,
                 .messages = {kAnnChooses},
                 .trayErased = true},
        TurnCase{.title = "AChoiceLevelWithTheBestScoreEndsTheTurn",
                 .bestBefore = 5,
                 .rolls = {{5, 6, 1, 2, 4}},
                 .choices = "5",
                 .score = 5,
                 .bestAfter = 5,
                 .bestSeatAfter = 1,
                 .threes = 0,
                 .messages = {kAnnRolls, kAnnChooses, kSorry},
                 .trayErased = true},
        TurnCase{.title = "AChoicePastTheBestScoreEndsTheTurn",
                 .bestBefore = 6,
                 .rolls = {{1, 6, 2, 4, 5}, {6, 2, 4, 5}},
                 .choices = "16",
                 .score = 7,
                 .bestAfter = 6,
                 .bestSeatAfter = 1,
                 .threes = 0,
                 .messages = {kAnnChooses, kAnnChooses, kSorry},
                 .trayErased = true},
        TurnCase{.title = "WithABestScoreOfZeroAnyChoiceEndsTheTurn",
                 .bestBefore = 0,
                 .rolls = {{3, 1, 2, 4, 5}, {1, 2, 4, 6}},
                 .choices = "1",
                 .score = 1,
                 .bestAfter = 0,
                 .bestSeatAfter = 1,
                 .threes = 1,
                 .messages = {"VONDALIX!", kAnnChooses, kSorry},
                 .trayErased = true},
        TurnCase{.title = "TheLastDieNeverSaysSorry",
                 .bestBefore = 2,
                 .rolls = {{3, 3, 3, 1, 5}, {1, 5}, {6}},
                 .choices = "1",
                 .score = 7,
                 .bestAfter = 2,
                 .bestSeatAfter = 1,
                 .threes = 3,
                 .messages = {"VONDALIX!", kAnnChooses, kAnnRolls},
                 .trayErased = true}),
    [](const ::testing::TestParamInfo<TurnCase>& info) { return info.param.title; });

TEST_F(TurnTest, ThreesAreSetAsideOneSweepEach) {
  Seats({{"Ann", 100}, {"Bea", 100}});
  Roll({3, 3, 3, 1, 5});
  Roll({3, 6});
  Roll({4});
  PlayTurn(rig.context, session, 1);
  AllUsed();

  // Four threes: four rising sweeps of 41 tones, each 3/32 of a tick.
  std::vector<double> sweeps;
  for (int i = 0; i < 4; ++i) {
    const std::vector<double> sweep = Sweep();
    sweeps.insert(sweeps.end(), sweep.begin(), sweep.end());
  }
  EXPECT_EQ(Sweep().size(), 41u);
  EXPECT_EQ(NoteFrequencies(rig), sweeps);
  for (const ScheduledTone& tone : rig.tones.tones) {
    if (tone.kind == ToneKind::Note) {
      EXPECT_EQ(tone.duration, TicksToMicros(3.0 / 32));
    }
  }
  // Roll prompt beep, 0.3 s before the next roll; the same; then the last die's second.
  EXPECT_EQ(Waits(), (std::vector<double>{8, 5, 8, 5, 8, 18}));
  EXPECT_EQ(session.turn.turnScore, 4);

  // The message in the highlight colour, over a cleared line.
  const std::optional<Screen> threes = ShownWith("VONDALIX!");
  ASSERT_TRUE(threes);
  EXPECT_EQ(threes->At(16, 1).fg, kHighlight);
  EXPECT_EQ(threes->At(16, 9).fg, kHighlight);
}

TEST_F(TurnTest, PromptsAndTimingOfAChoice) {
  Seats({{"Ann", 100}, {"Bea", 100}});
  Roll({2, 6, 2, 4, 5});
  Press('2');
  Roll({2, 4, 5, 6});
  Press('6');
  Roll({4, 5, 1});
  Press('1');
  Roll({4, 2});
  Press('4');
  Roll({5});
  PlayTurn(rig.context, session, 1);
  AllUsed();
  EXPECT_EQ(session.turn.turnScore, 2 + 6 + 1 + 4 + 5);
  EXPECT_EQ(Waits(), (std::vector<double>{8, 8, 5, 8, 8, 5, 8, 8, 5, 8, 8, 5, 8, 18}));
  EXPECT_EQ(BeepCount(rig), 9);
  EXPECT_TRUE(NoteFrequencies(rig).empty());

  const std::optional<Screen> prompt = ShownWith("Ann ! Press ANY KEY to roll dice.");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->At(16, 1).fg, kHighlight);  // the name
  EXPECT_EQ(prompt->At(16, 5).fg, kHighlight);  // " !"
  EXPECT_EQ(prompt->At(16, 7).fg, 2);           // " Press "
  EXPECT_EQ(prompt->At(16, 13).fg, 15);         // "ANY KEY"
  EXPECT_EQ(prompt->At(16, 19).fg, 15);
  EXPECT_EQ(prompt->At(16, 21).fg, 2);  // " to roll dice."

  // The choice is asked over the dice of the roll.
  const std::optional<Screen> choice = ShownWith("Ann! Choose lowest number.");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->At(16, 4).fg, kHighlight);
  EXPECT_EQ(choice->At(16, 6).fg, 2);
  EXPECT_EQ(choice->Text(20, 6, 6), "2");
  EXPECT_EQ(choice->Text(20, 18, 18), "6");
  EXPECT_EQ(choice->Text(20, 51, 51), "5");

  // The last die: nothing on the message line, the tray gone and the score shown.
  const Screen& last = shown.back();
  EXPECT_EQ(TrimRight(last.Text(16)), "");
  EXPECT_EQ(last.Text(7, 42, 45), " 18 ");
  EXPECT_EQ(last.At(7, 43).fg, 2);
  EXPECT_EQ(last.Text(20, 1, 55), std::string(55, ' '));
}

struct IllegalKey {
  const char* title;
  Key key;
  int shown;  // the value the message reports
};

class IllegalKeyTest : public TurnTest, public ::testing::WithParamInterface<IllegalKey> {};

TEST_P(IllegalKeyTest, IsReportedAndTheChoiceAskedAgain) {
  const IllegalKey& c = GetParam();
  Seats({{"Bea", 100}, {"Ann", 100}});
  session.roundState.bestScore = 1;  // choosing the 1 then ends the turn at once
  Roll({1, 6, 2, 2, 5});
  rig.keys.Press(c.key);
  Press('1');
  EXPECT_EQ(PlayTurn(rig.context, session, 2), TurnOutcome::TurnDone);
  AllUsed();

  const std::string message =
      "Illegal move! You don't have a  " + std::to_string(c.shown) + " ! Wait!";
  const std::optional<Screen> illegal = ShownWith(message);
  ASSERT_TRUE(illegal) << message;
  EXPECT_EQ(illegal->At(16, 1).fg, kHighlight);  // "Illegal move! "
  EXPECT_EQ(illegal->At(16, 15).fg, 2);          // "You don't have a "
  EXPECT_EQ(illegal->At(16, 33).fg, 2);          // the value
  EXPECT_EQ(illegal->At(16, 35).fg, 2);          // "!"
  EXPECT_EQ(illegal->At(16, 36), (Cell{' ', 0, 7}));
  EXPECT_EQ(illegal->At(16, 37), (Cell{'W', 0, 7}));
  EXPECT_EQ(illegal->At(16, 42), (Cell{' ', 0, 7}));
  EXPECT_EQ(illegal->At(16, 43).bg, 0);
  // The dice stay as rolled while the choice is asked again.
  EXPECT_EQ(illegal->Text(20, 6, 6), "1");

  EXPECT_EQ(Messages(), (std::vector<std::string>{kAnnRolls, kAnnChooses, message, kAnnChooses,
                                                  "Sorry! You can't beat Bea.  Turn is over."}));
  // A 45 Hz tone of 27 ticks, two seconds, then the choice with its beep again.
  ASSERT_GE(rig.tones.tones.size(), 3u);
  const ScheduledTone& low = rig.tones.tones[2];
  EXPECT_EQ(low.frequency, 45);
  EXPECT_EQ(low.duration, TicksToMicros(27));
  EXPECT_EQ(BeepCount(rig), 3);
  EXPECT_EQ(Waits(), (std::vector<double>{8, 8, 36, 8, 55}));
  EXPECT_EQ(session.turn.turnScore, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, IllegalKeyTest,
    ::testing::Values(IllegalKey{"Four", Key::Char('4'), 4}, IllegalKey{"Three", Key::Char('3'), 3},
                      IllegalKey{"Zero", Key::Char('0'), 0}, IllegalKey{"Seven", Key::Char('7'), 7},
                      IllegalKey{"Nine", Key::Char('9'), 9},
                      IllegalKey{"Letter", Key::Char('a'), 0},
                      IllegalKey{"CapitalLetter", Key::Char('Q'), 0},
                      IllegalKey{"Blank", Key::Char(' '), 0},
                      IllegalKey{"Escape", Key::Char(keys::kEscape), 0},
                      IllegalKey{"Enter", Key::Char(keys::kEnter), 0},
                      IllegalKey{"ExtendedKey", Key::Extended(keys::kF1), 0},
                      // An extended key whose scan code is a digit's character is no digit.
                      IllegalKey{"ExtendedDigitCode", Key::Extended('1'), 0}),
    [](const ::testing::TestParamInfo<IllegalKey>& info) { return info.param.title; });

TEST_F(TurnTest, SorryNamesTheLeaderWithItsTonesAndPause) {
  Seats({{"Bea", 100}, {"Ann", 100}});
  session.roundState.bestScore = 5;
  Roll({5, 6, 1, 2, 4});
  Press('5');
  PlayTurn(rig.context, session, 2);
  AllUsed();

  const std::optional<Screen> sorry = ShownWith("Sorry!");
  ASSERT_TRUE(sorry);
  EXPECT_EQ(sorry->At(16, 1).fg, 15);  // "Sorry!"
  EXPECT_EQ(sorry->At(16, 8).fg, 4);   // " You can't beat "
  EXPECT_EQ(sorry->At(16, 23).fg, 2);  // "Bea"
  EXPECT_EQ(sorry->At(16, 26).fg, 4);  // ".  Turn is over."
  EXPECT_EQ(sorry->At(16, 41).fg, 4);
  EXPECT_EQ(sorry->Text(20, 1, 55), std::string(55, ' '));  // the tray is gone
  EXPECT_EQ(sorry->Text(8, 42, 44), " 5 ");

  ASSERT_EQ(rig.tones.tones.size(), 4u);  // two beeps, then the two low tones
  EXPECT_EQ(rig.tones.tones[2].frequency, 70);
  EXPECT_EQ(rig.tones.tones[2].duration, TicksToMicros(9));
  EXPECT_EQ(rig.tones.tones[3].frequency, 45);
  EXPECT_EQ(rig.tones.tones[3].duration, TicksToMicros(13));
  EXPECT_EQ(rig.tones.tones[3].start, rig.tones.tones[2].start + TicksToMicros(9));
  EXPECT_EQ(Waits(), (std::vector<double>{8, 8, 55}));
}

TEST_F(TurnTest, PerfectScoreTakesTheLeadWithItsMessageAndPause) {
  Seats({{"Bea", 100}, {"Ann", 100}});
  session.roundState.bestScore = 0;  // an earlier perfect score
  Roll({3, 3, 3, 3, 3});
  PlayTurn(rig.context, session, 2);
  AllUsed();

  EXPECT_EQ(session.roundState.bestScore, 0);
  EXPECT_EQ(session.roundState.bestSeat, 2);
  const std::optional<Screen> perfect = ShownWith("PERFECT SCORE!");
  ASSERT_TRUE(perfect);
  EXPECT_EQ(TrimRight(perfect->Text(16)), "PERFECT SCORE! Congratulations, Ann !");
  EXPECT_EQ(perfect->At(16, 1).fg, kHighlight);
  EXPECT_EQ(perfect->At(16, 14).fg, kHighlight);
  EXPECT_EQ(perfect->At(16, 15).fg, 3);
  EXPECT_EQ(perfect->At(16, 37).fg, 3);
  EXPECT_EQ(perfect->Text(8, 42, 44), " 0 ");
  EXPECT_EQ(perfect->At(8, 43).fg, 2);
  EXPECT_EQ(perfect->Text(20, 6, 6), "3");  // the five threes still on show
  // Five sweeps, three seconds, then a beep; the tray and the message line end cleared.
  EXPECT_EQ(NoteFrequencies(rig).size(), 5 * 41u);
  EXPECT_EQ(Waits(), (std::vector<double>{8, 55, 8}));
  EXPECT_EQ(rig.tones.tones.back().kind, ToneKind::Beep);
  EXPECT_TRUE(TrayErased());
  EXPECT_EQ(TrimRight(rig.Text(16)), "");
}

TEST_F(TurnTest, ALaterPerfectScoreTakesTheLeadFromAnEarlierOne) {
  Seats({{"Bea", 100}, {"Ann", 100}, {"Cy", 100}});
  Roll({3, 3, 3, 3, 3});
  Roll({3, 3, 3, 3, 3});
  Roll({3, 3, 3, 3, 1});  // four threes and a last 1 cannot beat 0
  Roll({1});
  EXPECT_EQ(PlayRoundTurns(rig.context, session), TurnOutcome::TurnDone);
  AllUsed();
  EXPECT_EQ(session.roundState.bestScore, 0);
  EXPECT_EQ(session.roundState.bestSeat, 2);
  EXPECT_EQ(Count("PERFECT SCORE! Congratulations, Bea !"), 1);
  EXPECT_EQ(Count("PERFECT SCORE! Congratulations, Ann !"), 1);
  EXPECT_EQ(ScoreCell(3, 3), " 1 ");
}

TEST_F(TurnTest, TheFirstSeatToFinishLeadsAndTiesStayWithTheEarlierSeat) {
  Seats({{"Bea", 100}, {"Ann", 100}, {"Cy", 100}});
  Roll({3, 3, 3, 3, 4});
  Roll({4});
  Roll({4, 3, 3, 3, 3});  // Ann ties at 4 with threes and the last die
  Roll({4});
  Roll({3, 3, 3, 3, 2});  // Cy beats both
  Roll({2});
  PlayRoundTurns(rig.context, session);
  AllUsed();
  EXPECT_EQ(session.roundState.bestScore, 2);
  EXPECT_EQ(session.roundState.bestSeat, 3);
  EXPECT_EQ(Count(kSorry), 0);
}

TEST_F(TurnTest, ASeatBelowTheAnteIsPassedOverWithoutAnyOutput) {
  Seats({{"Bea", 9}, {"Ann", 10}});  // one dollar short of the ante of 10, and exactly it
  rig.console.SetColour(2);
  rig.console.MoveCursor(7, 42);
  rig.console.PutText(" --");
  const Screen before = rig.screen();
  Roll({3, 3, 3, 3, 1});
  Roll({1});
  EXPECT_EQ(PlayRoundTurns(rig.context, session), TurnOutcome::TurnDone);
  AllUsed();

  // Ann's prompt is the first thing shown, on the screen as it was.
  ASSERT_FALSE(shown.empty());
  Screen expected = before;
  EXPECT_EQ(TrimRight(shown.front().Text(16)), kAnnRolls);
  for (int column = 1; column <= 80; ++column)
    expected.At(16, column) = shown.front().At(16, column);
  expected.cursorRow = shown.front().cursorRow;
  expected.cursorColumn = shown.front().cursorColumn;
  EXPECT_EQ(shown.front(), expected);
  EXPECT_EQ(rig.random.seeds.size(), 2u);  // Ann's two rolls only
  EXPECT_EQ(rig.tones.tones.front().kind, ToneKind::Beep);
  EXPECT_EQ(rig.Text(7, 42, 44), " --");
  EXPECT_EQ(session.roundState.bestScore, 1);
  EXPECT_EQ(session.roundState.bestSeat, 2);
}

TEST_F(TurnTest, APassedOverSeatLeavesTheRoundAsItWas) {
  Seats({{"Bea", 100}, {"Ann", 0}});
  session.roundState.bestScore = 12;
  EXPECT_EQ(PlayTurn(rig.context, session, 2), TurnOutcome::TurnDone);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(rig.tones.tones.empty());
  EXPECT_TRUE(rig.clock.waits.empty());
  EXPECT_EQ(session.roundState.bestScore, 12);
  EXPECT_EQ(session.roundState.bestSeat, 1);
}

// Ann's turn of two rolls, a choice of 1 and then four threes, on a clock whose time of day at
// its start is given; the times of day the generator was reseeded with, and the clock's end.
struct SeededTurn {
  std::vector<Micros> seeds;
  Micros timeOfDayAtEnd;
};
SeededTurn PlaySeededTurn(Micros timeOfDayAtZero) {
  Rig rig;
  rig.clock.timeOfDayAtZero = timeOfDayAtZero;
  GameSession session;
  session.playerCount = 1;
  session.Seat(1) = Player{"Ann", 10};
  session.ante = 10;
  session.roundState.bestScore = 31;
  session.turn.diceLeft = kDiceCount;
  rig.keys.Type("r1r");
  rig.random.QueueFaces({1, 2, 4, 5, 6});
  rig.random.QueueFaces({3, 3, 3, 3});
  EXPECT_EQ(PlayTurn(rig.context, session, 1), TurnOutcome::TurnDone);
  return {rig.random.seeds, rig.clock.TimeOfDay()};
}

TEST(TurnSeedTest, EveryRollIsSeededFromTheTimeOfDayOfThatRoll) {
  constexpr Micros kNineAm = Micros{9} * 3600 * 1'000'000;
  constexpr Micros kOneHour = Micros{3600} * 1'000'000;
  const SeededTurn morning = PlaySeededTurn(kNineAm);
  ASSERT_EQ(morning.seeds.size(), 2u);
  // The first roll comes after the prompt's beep, the second after the pauses between them.
  EXPECT_GT(morning.seeds[0], kNineAm);
  EXPECT_GT(morning.seeds[1], morning.seeds[0]);
  EXPECT_LE(morning.seeds[1], morning.timeOfDayAtEnd);
  // The same turn an hour later is seeded an hour later.
  const SeededTurn later = PlaySeededTurn(kNineAm + kOneHour);
  ASSERT_EQ(later.seeds.size(), 2u);
  EXPECT_EQ(later.seeds[0], morning.seeds[0] + kOneHour);
  EXPECT_EQ(later.seeds[1], morning.seeds[1] + kOneHour);
}

TEST(TurnKeyTest, AnyKeyButEscapeRolls) {
  for (Key key :
       {Key::Char(keys::kEnter), Key::Char(' '), Key::Char('q'), Key::Char('3'),
        Key::Extended(keys::kUp), Key::Extended(keys::kEscape), Key::Extended(keys::kF12)}) {
    SCOPED_TRACE(::testing::Message() << int{key.code} << "/" << int{key.scan});
    Rig rig;
    GameSession session;
    session.playerCount = 2;
    session.Seat(1) = Player{"Ann", 10};
    session.ante = 10;
    session.roundState.bestScore = 31;
    rig.keys.Press(key);
    rig.random.QueueFaces({3, 3, 3, 3, 3});
    EXPECT_EQ(PlayTurn(rig.context, session, 1), TurnOutcome::TurnDone);
    EXPECT_EQ(rig.random.seeds.size(), 1u);
    EXPECT_EQ(session.roundState.bestScore, 0);
  }
}

TEST_F(TurnTest, EscapeAtARollPromptLeavesTheRoundAsItIs) {
  Seats({{"Bea", 100}, {"Ann", 100}, {"Cy", 100}});
  Roll({3, 3, 3, 3, 4});  // Bea scores 4
  Roll({4});
  Roll({1, 2, 4, 5, 6});  // Ann sets aside a 1 ...
  Press('1');
  rig.keys.Escape();  // ... and leaves at her next roll prompt
  EXPECT_EQ(PlayRoundTurns(rig.context, session), TurnOutcome::QuitAsked);
  AllUsed();
  EXPECT_EQ(session.turn.currentSeat, 2);
  EXPECT_EQ(session.turn.turnScore, 1);
  EXPECT_EQ(session.turn.diceLeft, 4);
  EXPECT_EQ(session.roundState.bestScore, 4);
  EXPECT_EQ(session.roundState.bestSeat, 1);
  EXPECT_EQ(ScoreCell(2, 3), " 1 ");
  EXPECT_EQ(ScoreCell(3, 3), " 0 ");  // Cy never played
  EXPECT_EQ(rig.random.seeds.size(), 3u);
  EXPECT_EQ(TrimRight(rig.Text(16)), kAnnRolls);
}

TEST_F(TurnTest, TheComputerPromptsBeforeEveryRollAndChoosesTheLowest) {
  Seats({{"Dr. No", 100}, {"Ann", 100}}, 10, GameKind::VersusComputer);
  rig.random.QueueFaces({2, 6, 5, 4, 5});
  rig.random.QueueFaces({6, 5, 4, 5});
  rig.random.QueueFaces({3, 6, 6});
  rig.random.QueueFaces({6, 5});
  rig.random.QueueFaces({6});
  EXPECT_EQ(PlayTurn(rig.context, session, 1), TurnOutcome::TurnDone);
  AllUsed();  // and no key was read

  EXPECT_EQ(session.turn.turnScore, 2 + 4 + 5 + 6);
  EXPECT_EQ(Count("Dr. No ! goes first."), 5);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Dr. No ! goes first.", "Dr. No  chooses  2", "Dr. No ! goes first.",
                            "Dr. No  chooses  4", "Dr. No ! goes first.", "VONDALIX!",
                            "Dr. No ! goes first.", "Dr. No  chooses  5", "Dr. No ! goes first."}));
  const std::optional<Screen> chooses = ShownWith("Dr. No  chooses ");
  ASSERT_TRUE(chooses);
  EXPECT_EQ(chooses->At(16, 1).fg, 2);
  EXPECT_EQ(chooses->At(16, 18).fg, 15);
  const std::optional<Screen> prompt = ShownWith("Dr. No ! goes first.");
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->At(16, 1).fg, kHighlight);
  EXPECT_EQ(prompt->At(16, 9).fg, 2);
  // Each prompt: a beep and a second; each choice: a beep and a second.
  EXPECT_EQ(Waits(), (std::vector<double>{8,  18, 8, 18, 5, 8,  18, 8, 18, 5, 8,
                                          18, 5,  8, 18, 8, 18, 5,  8, 18, 18}));
}

TEST_F(TurnTest, InAComputerGameSeatTwoPlaysFromTheKeyboard) {
  Seats({{"Dr. No", 100}, {"Ann", 100}}, 10, GameKind::VersusComputer);
  Roll({3, 3, 3, 3, 3});
  PlayTurn(rig.context, session, 2);
  AllUsed();
  EXPECT_EQ(Count(kAnnRolls), 1);
}

// Who plays by itself goes by seat number, not by name.
TEST_F(TurnTest, InAComputerGameSeatTwoNamedLikeTheComputerStillPlaysFromTheKeyboard) {
  Seats({{"Dr. No", 100}, {"Dr. No", 100}}, 10, GameKind::VersusComputer);
  Roll({1, 2, 4, 5, 6});
  Press('5');
  Roll({3, 3, 3, 3});
  PlayTurn(rig.context, session, 2);
  AllUsed();
  EXPECT_EQ(session.turn.turnScore, 5);
  EXPECT_EQ(Count("Dr. No ! Press ANY KEY to roll dice."), 2);
}

}  // namespace
}  // namespace vondalix::testing
