/*
 * Runs the two ways of setting up a game, SetUpNewGame for two to six seats and SetUpComputerGame
 * for one person against the computer, on a fake console, keyboard and clock, then checks the
 * session and the screen they leave. The answers are queued in rig.keys before the call, in the
 * order of the questions, because the call reads them through to the end. A key script that is
 * empty afterwards shows that no question was skipped and no key was left over. The fixture gives
 * each test one rig and one session; loops over several games build a new rig for each.
 */
#include "game/setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "ui/board.h"

namespace vondalix::testing {
namespace {

constexpr char kTitleMark[] = "title screen line";

void TypeLine(Rig& rig, std::string_view text) {
  rig.keys.Type(text);
  rig.keys.Enter();
}

// A new game of `count` seats, set up from the answers given.
GameSession NewGame(Rig& rig, int count, std::string_view amount,
                    const std::vector<std::string>& names) {
  // The seat count is a single key, so no Enter follows it. An Enter here would reach the count
  // question's successor and be taken as an empty amount, which is refused.
  rig.keys.Type(std::to_string(count));
  TypeLine(rig, amount);
  for (const std::string& name : names) TypeLine(rig, name);
  GameSession session;
  SetUpNewGame(rig.context, session);
  return session;
}

class SetupTest : public ::testing::Test {
 protected:
  // The title screen stands on rows 1 to 11 when a new game is asked for.
  void ShowTitle() {
    rig.console.SetColour(3);
    for (int row = 1; row <= 11; ++row) {
      rig.console.MoveCursor(row, 1);
      rig.console.PutText(kTitleMark);
    }
  }
  void TitleIntact() {
    // The mark is 17 characters long, so columns 1 to 17 hold exactly one copy of it.
    for (int row = 1; row <= 11; ++row) EXPECT_EQ(rig.Text(row, 1, 17), kTitleMark) << row;
  }
  void Line(std::string_view text) { TypeLine(rig, text); }
  void Names(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) Line(name);
  }

  Rig rig;
  GameSession session;
};

TEST_F(SetupTest, EveryKeyButTwoToSixAsksTheSeatCountAgain) {
  ShowTitle();
  // 1 and 7 lie just outside the accepted range. The last key is an extended one whose scan code
  // equals the character '3'; it must be refused too, so the code has to tell extended keys from
  // characters before it looks at the value.
  for (Key key : {Key::Char('1'), Key::Char('7'), Key::Char('0'), Key::Char('a'), Key::Char('N'),
                  Key::Char(' '), Key::Char(keys::kEnter), Key::Char(keys::kEscape),
                  Key::Extended(keys::kUp), Key::Extended(keys::kF1), Key::Extended('3')}) {
    rig.keys.Press(key);
  }
  rig.keys.Type("3");
  Line("100");
  Names({"Ann", "Bob", "Cy"});
  SetUpNewGame(rig.context, session);

  EXPECT_EQ(session.playerCount, 3);
  // Had one of the eleven refused keys been accepted, the later answers would have slipped to the
  // wrong questions.
  EXPECT_TRUE(rig.keys.script.empty());
  // The text fills 33 columns, with the accepted digit at column 32. The refused keys leave no
  // trace beside it.
  EXPECT_EQ(rig.Text(13, 1, 33), "How many players (max. = 6) ?  3 ");
  EXPECT_EQ(rig.At(13, 1).fg, 3);
  EXPECT_EQ(rig.At(13, 32).fg, 3);
  TitleIntact();
}

// One wrong answer followed by a right one, at either of the two questions that can refuse. The
// label becomes the test's name.
struct WrongAnswerCase {
  const char* label;
  const char* count;   // keys at the player question
  const char* amount;  // lines at the amount question
  int firstBlankRow;
};

class WrongAnswerTest : public SetupTest, public ::testing::WithParamInterface<WrongAnswerCase> {};

// A wrong answer blanks the input area from its own question's row down to row 23, even where
// the questions never write; rows above and below it are left alone.
TEST_P(WrongAnswerTest, BlanksTheRowsFromItsQuestionTo23) {
  // Columns 60 to 68 lie to the right of the questions and their answers, so this text can only
  // vanish by deliberate blanking. Rows 12 and 24 are filled as well, to catch blanking that goes
  // one row too far.
  const WrongAnswerCase& c = GetParam();
  for (int row = 12; row <= 24; ++row) {
    rig.console.MoveCursor(row, 60);
    rig.console.PutText("left over");
  }
  rig.keys.Type(c.count);
  // The amounts carry their own '\r', since one case answers this question twice; Line would add
  // one Enter too many.
  rig.keys.Type(c.amount);
  Names({"Ann", "Bob"});
  SetUpNewGame(rig.context, session);

  ASSERT_TRUE(rig.keys.script.empty());
  for (int row = 12; row <= 24; ++row) {
    const bool blanked = row >= c.firstBlankRow && row <= 23;
    EXPECT_EQ(rig.Text(row, 60, 68), blanked ? std::string(9, ' ') : "left over") << row;
  }
}

// In "72" the 7 is refused, which blanks from row 13, and the 2 is accepted. In the other case 5
// is below the minimum of 10, which blanks from row 14, so row 13 keeps its old text.
INSTANTIATE_TEST_SUITE_P(SetUpNewGame, WrongAnswerTest,
                         ::testing::Values(WrongAnswerCase{"seat_count", "72", "100\r", 13},
                                           WrongAnswerCase{"amount", "2", "5\r100\r", 14}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(SetupSeatCountTest, KeysTwoToSixGiveTheSeatCount) {
  for (int count = 2; count <= 6; ++count) {
    SCOPED_TRACE(count);
    Rig rig;
    std::vector<std::string> names;
    for (int seat = 1; seat <= count; ++seat) names.push_back("P" + std::to_string(seat));
    const GameSession session = NewGame(rig, count, "50", names);
    EXPECT_EQ(session.playerCount, count);
    // The last seat is the one to check: it holds "P" and the count only if exactly that many
    // names were read, in seat order.
    EXPECT_EQ(session.Seat(count).name, "P" + std::to_string(count));
    EXPECT_TRUE(rig.keys.script.empty());
  }
}

// For a refused amount the two money fields are ignored, because the test then expects the values
// of the second answer, 200 and 20.
struct AmountCase {
  const char* typed;
  bool accepted;
  Money startingMoney;  // when accepted
  Money ante;
};

class StartingMoneyTest : public SetupTest, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(StartingMoneyTest, AcceptsTenToFourThousandRoundedDown) {
  const AmountCase& c = GetParam();
  ShowTitle();
  rig.keys.Type("2");
  Line(c.typed);
  // A refused amount is asked again; the second answer is always good.
  if (!c.accepted) Line("200");
  Names({"Ann", "Bob"});
  SetUpNewGame(rig.context, session);

  const Money money = c.accepted ? c.startingMoney : 200;
  EXPECT_EQ(session.startingMoney, money);
  // The ante is a tenth of the starting money, rounded down: 99 gives 9 and 25 gives 2.
  EXPECT_EQ(session.ante, c.accepted ? c.ante : 20);
  EXPECT_EQ(session.Seat(1).money, money);
  EXPECT_EQ(session.Seat(2).money, money);
  EXPECT_EQ(session.round, 1);
  EXPECT_TRUE(rig.keys.script.empty());
  // The question stands once on row 14, with the answer typed at column 47, and the names
  // follow from row 16 whether or not it was asked again.
  const std::string answer = c.accepted ? c.typed : "200";
  EXPECT_EQ(TrimRight(rig.Text(14)), "Amount each player starts with (min. = $10) ? " + answer);
  EXPECT_EQ(rig.Text(15), std::string(80, ' '));
  EXPECT_EQ(rig.Text(16, 1, 25), "Name of Player #  1 ? Ann");
  EXPECT_EQ(rig.Text(17, 1, 25), "Name of Player #  2 ? Bob");
  // Two seats use rows 16 and 17. Anything on row 18 would be a third name question.
  EXPECT_EQ(rig.Text(18), std::string(80, ' '));
  TitleIntact();
}

// The limits apply before rounding: 4000.5 is refused although it would round down to 4000.
// Exponents count, so 1e3 is 1000, and text after a leading number is ignored, so 150abc is 150.
// Values too large for a double, of either sign, are refused like empty or non-numeric input.
INSTANTIATE_TEST_SUITE_P(
    Amounts, StartingMoneyTest,
    ::testing::Values(AmountCase{"10", true, 10, 1}, AmountCase{"99", true, 99, 9},
                      AmountCase{"4000", true, 4000, 400}, AmountCase{"25.5", true, 25, 2},
                      AmountCase{"1e3", true, 1000, 100}, AmountCase{"10.999", true, 10, 1},
                      AmountCase{"150abc", true, 150, 15}, AmountCase{"9.99", false, 0, 0},
                      AmountCase{"4000.5", false, 0, 0}, AmountCase{"1e9999", false, 0, 0},
                      AmountCase{"-1e9999", false, 0, 0}, AmountCase{"4001", false, 0, 0},
                      AmountCase{"-50", false, 0, 0}, AmountCase{"", false, 0, 0},
                      AmountCase{"abc", false, 0, 0}));

TEST_F(SetupTest, SixSeatsAreAskedOnRowsSixteenToTwentyOne) {
  ShowTitle();
  rig.keys.Type("6");
  Line("4000");
  Names({"Ann", "Bob", "Cy", "Dee", "Ed", "Flo"});
  SetUpNewGame(rig.context, session);

  const std::vector<std::string> names = {"Ann", "Bob", "Cy", "Dee", "Ed", "Flo"};
  for (int seat = 1; seat <= 6; ++seat) {
    const std::string shown = "Name of Player #  " + std::to_string(seat) + " ? " + names[seat - 1];
    // Seat 1 is asked on row 16, so seat 6 ends up on row 21, still inside the area that a wrong
    // answer blanks.
    EXPECT_EQ(rig.Text(15 + seat, 1, static_cast<int>(shown.size())), shown);
    EXPECT_EQ(session.Seat(seat).name, names[seat - 1]);
    EXPECT_EQ(session.Seat(seat).money, 4000);
  }
  EXPECT_EQ(session.kind, GameKind::MultiPlayer);
  EXPECT_EQ(session.ante, 400);
  EXPECT_EQ(session.bank, 0);  // the game start computes it
  TitleIntact();
}

TEST_F(SetupTest, SeatsAboveTheCountAreLeftEmpty) {
  rig.keys.Type("2");
  Line("100");
  Names({"Ann", "Bob"});
  SetUpNewGame(rig.context, session);
  // The session starts out empty, so this shows that setup writes nothing beyond the count, not
  // that it clears seats used before.
  for (int seat = 3; seat <= 6; ++seat) {
    EXPECT_EQ(session.Seat(seat).name, "");
    EXPECT_EQ(session.Seat(seat).money, 0);
  }
}

struct NameCase {
  std::string typed;
  std::string stored;
};

TEST(SetupNameTest, NamesAreCutToNineCharactersAndNeverBreakTheBoard) {
  // An unquoted name ends at a comma, while a quoted one keeps its comma and loses what follows
  // the closing quote. Leading blanks go, and a tab counts as one character. The literal with
  // control characters is split before the B because "\x07B" would be read as a single hexadecimal
  // escape.
  const std::vector<NameCase> cases = {
      {"Alexandra", "Alexandra"},
      {"Bartholomew", "Bartholom"},
      {"Smith, Jo", "Smith"},
      {"\"Lone quote", "Lone quot"},
      {"\"Doe, J\" et al", "Doe, J"},
      {"   Lead", "Lead"},
      {"", ""},
      {std::string(255, 'x'), std::string(9, 'x')},
      {"A\x01\x02\x07"
       "B",
       "AB"},  // control keys are not taken into a line
      {"Tab\tbed name", "Tab\tbed n"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Rig rig;
    GameSession session = NewGame(rig, 2, "100", {c.typed, "Bob"});
    EXPECT_EQ(session.Seat(1).name, c.stored);
    EXPECT_LE(session.Seat(1).name.size(), 9u);

    session.bank = 100;
    DrawBoard(rig.console, session);
    EXPECT_EQ(rig.Text(7, 3, 2 + static_cast<int>(c.stored.size())), c.stored);
    // The name area spans columns 3 to 21, 19 in all. A name of 9 characters ends at column 11 and
    // must leave 10 blanks; an empty name leaves all 19.
    EXPECT_EQ(rig.Text(7, 3 + static_cast<int>(c.stored.size()), 21),
              std::string(19 - c.stored.size(), ' '));
    EXPECT_EQ(rig.Text(7, 22, 26), " 100 ");
    // This cell is far to the right on the same row; a name that pushed the row along would
    // displace it.
    EXPECT_EQ(rig.At(7, 76).ch, 186);
  }
}

TEST_F(SetupTest, ComputerGameIntroducesItselfAndAsksTheName) {
  rig.console.MoveCursor(20, 5);
  rig.console.PutText("left over");
  // Ten characters, one more than a seat's name holds: the screen shows the line as typed, while
  // seat 2 stores "Doctor Wh".
  Line("Doctor Who");
  SetUpComputerGame(rig.context, session);

  EXPECT_EQ(rig.Text(1, 1, 32), "This is a two-player game only! ");
  EXPECT_EQ(rig.Text(2, 1, 38), "You against the computer - Good Luck! ");
  EXPECT_EQ(rig.Text(3), std::string(80, ' '));
  EXPECT_EQ(rig.Text(4, 1, 71),
            "Starting Money is $100 and ante is 10 to start. Computer starts first. ");
  EXPECT_EQ(rig.Text(5), std::string(80, ' '));
  EXPECT_EQ(rig.Text(6, 1, 29), "And your name is ? Doctor Who");
  EXPECT_EQ(rig.Text(20), std::string(80, ' '));  // the screen was cleared
  EXPECT_EQ(rig.At(1, 1).fg, 4);
  EXPECT_EQ(rig.At(2, 37).fg, 4);
  EXPECT_EQ(rig.At(4, 1).fg, 2);
  EXPECT_EQ(rig.At(4, 70).fg, 2);
  // The introduction stays two seconds before the question.
  EXPECT_EQ(rig.clock.WaitTicks(), (std::vector<double>{36}));

  EXPECT_EQ(session.kind, GameKind::VersusComputer);
  EXPECT_TRUE(session.bankFixed);
  EXPECT_EQ(session.playerCount, 2);
  EXPECT_EQ(session.Seat(1).name, "Dr. No");
  EXPECT_EQ(session.Seat(1).money, 100);
  EXPECT_EQ(session.Seat(2).name, "Doctor Wh");
  EXPECT_EQ(session.Seat(2).money, 100);
  // Unlike SetUpNewGame, which leaves the bank at 0, this setup fills it at once.
  EXPECT_EQ(session.bank, 100);
  EXPECT_EQ(session.ante, 10);
  EXPECT_EQ(session.round, 1);
  EXPECT_EQ(session.computerRoundWins, 0);
}

// The wins of an earlier game must not carry over when a session is used again. Both seats may end
// up with the same name, so a name cannot tell which seat is the computer's.
TEST_F(SetupTest, ComputerGameResetsTheComputersRoundWins) {
  session.computerRoundWins = 3;
  session.bankFixed = false;
  Line("Dr. No");  // nothing refuses the computer's name
  SetUpComputerGame(rig.context, session);
  EXPECT_EQ(session.computerRoundWins, 0);
  EXPECT_EQ(session.Seat(2).name, "Dr. No");
}

}  // namespace
}  // namespace vondalix::testing
