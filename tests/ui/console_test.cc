/*
 * Tests the text console that keeps a screen of 25 rows by 80 columns and reads keys through a
 * source. The first group writes text and then reads the cells and cursor back, with most of its
 * care on the last column, where a wrap stays pending until more output follows. The second covers
 * keys typed ahead, pauses, prompts and the program's end, using the rig's scripted keys and
 * hand-moved clock; a wait that finds no key left throws ScriptExhausted. The last group checks
 * what attached watchers are told and when their handles detach them.
 */
#include "ui/console.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace vondalix {
namespace {

using testing::Rig;
using testing::ScriptExhausted;

class ConsoleTest : public ::testing::Test {
 protected:
  Console& console() { return rig.console; }
  const Screen& screen() { return rig.screen(); }
  void ExpectCursor(int row, int column) {
    EXPECT_EQ(screen().cursorRow, row);
    EXPECT_EQ(screen().cursorColumn, column);
  }
  // Fills every row with its own letter so a scroll shows.
  void FillRows() {
    // Row 1 gets 'A' and row 25 gets 'Y'. Column 80 is left blank, since a character there in the
    // last row would leave a wrap pending and upset the tests that start from here.
    for (int row = 1; row <= kRows; ++row) {
      console().MoveCursor(row, 1);
      for (int column = 1; column < kColumns; ++column)
        console().PutText(std::string(1, static_cast<char>('A' + row - 1)));
    }
  }
  Rig rig;
};

TEST_F(ConsoleTest, StartsBlankInGreyOnBlackWithTheCursorHiddenAtTheTopLeft) {
  for (const Cell& cell : screen().cells) EXPECT_EQ(cell, (Cell{' ', 7, 0}));
  ExpectCursor(1, 1);
  EXPECT_FALSE(screen().cursorVisible);
  EXPECT_EQ(console().foreground(), 7);
  EXPECT_EQ(console().background(), 0);
}

TEST_F(ConsoleTest, WritesInTheCurrentColoursAndMovesRight) {
  console().SetColour(15, 0);
  console().MoveCursor(4, 10);
  console().PutText("Hi");
  console().SetColour(2, 7);
  console().PutText("!");
  EXPECT_EQ(screen().At(4, 10), (Cell{'H', 15, 0}));
  EXPECT_EQ(screen().At(4, 11), (Cell{'i', 15, 0}));
  EXPECT_EQ(screen().At(4, 12), (Cell{'!', 2, 7}));
  ExpectCursor(4, 13);
}

TEST_F(ConsoleTest, ColoursKeepTheirLowBits) {
  struct Case {
    // The foreground keeps five bits and the background three: 40 is 32 + 8 and leaves 8, 9 is 8 +
    // 1 and leaves 1, and -1 has all its bits set and gives 31 and 7.
    int fg, bg, wantFg, wantBg;
  } cases[] = {{27, 0, 27, 0}, {40, 9, 8, 1}, {-1, -1, 31, 7}, {65535, 7, 31, 7}, {4, 0, 4, 0}};
  for (const Case& c : cases) {
    console().SetColour(c.fg, c.bg, 12);
    console().MoveCursor(1, 1);
    console().PutText("x");
    EXPECT_EQ(screen().At(1, 1),
              (Cell{'x', static_cast<std::uint8_t>(c.wantFg), static_cast<std::uint8_t>(c.wantBg)}))
        << c.fg << " on " << c.bg;
  }
}

TEST_F(ConsoleTest, MoveCursorClampsToTheScreen) {
  struct Case {
    // Row and column are clamped apart from each other, so {-5, 40} keeps its column 40.
    int row, column, wantRow, wantColumn;
  } cases[] = {{0, 0, 1, 1}, {26, 81, 25, 80}, {-5, 40, 1, 40}, {12, 1000, 12, 80}};
  for (const Case& c : cases) {
    console().MoveCursor(c.row, c.column);
    ExpectCursor(c.wantRow, c.wantColumn);
  }
}

// A text of up to 80 characters that would run past column 80 starts on the next row instead. A
// longer one cannot fit any row, so it starts where the cursor is and wraps: 81 characters from
// column 2 put 79 in row 5 and 2 in row 6, which leaves the cursor at column 3.
TEST_F(ConsoleTest, PlacesTextByTheEightyColumnRule) {
  struct Case {
    int column;
    std::string text;
    int wantRow, wantColumn;  // where the text's first character lands
    int endRow, endColumn;    // the cursor after it
  } cases[] = {
      {71, "0123456789", 5, 71, 6, 1},        // exactly fills the row, wraps after it
      {72, "0123456789", 6, 1, 6, 11},        // would run past column 80: next row
      {1, std::string(80, 'x'), 5, 1, 6, 1},  // a full row from column 1
      {2, std::string(80, 'x'), 6, 1, 7, 1},  // 80 characters that do not fit
      {2, std::string(81, 'x'), 5, 2, 6, 3},  // longer texts just wrap
      {80, "a", 5, 80, 6, 1},                 // one character into column 80
      {79, "ab", 5, 79, 6, 1},
  };
  for (const Case& c : cases) {
    // A new console for each case, so that neither text nor a pending wrap carries over.
    Rig fresh;
    fresh.console.MoveCursor(5, c.column);
    fresh.console.PutText(c.text);
    EXPECT_EQ(fresh.At(c.wantRow, c.wantColumn).ch, static_cast<std::uint8_t>(c.text[0]))
        << c.column << " " << c.text.size();
    EXPECT_EQ(fresh.screen().cursorRow, c.endRow) << c.column << " " << c.text.size();
    EXPECT_EQ(fresh.screen().cursorColumn, c.endColumn) << c.column << " " << c.text.size();
  }
}

// The number is placed as one text with its blanks, under the same rule. " 4000 " has 6
// characters: from column 75 it ends exactly at 80, from 76 it moves to the next row.
TEST_F(ConsoleTest, PutNumberWritesASignOrBlankTheDigitsAndABlank) {
  struct Case {
    long value;
    int column;
    std::string want;
    int wantRow, wantColumn;
  } cases[] = {
      {0, 10, " 0 ", 3, 10},       {-12, 10, "-12 ", 3, 10},   {4000, 22, " 4000 ", 3, 22},
      {4000, 75, " 4000 ", 3, 75}, {4000, 76, " 4000 ", 4, 1}, {-32768, 1, "-32768 ", 3, 1},
  };
  for (const Case& c : cases) {
    Rig fresh;
    fresh.console.MoveCursor(3, c.column);
    fresh.console.PutNumber(c.value);
    EXPECT_EQ(
        fresh.Text(c.wantRow, c.wantColumn, c.wantColumn + static_cast<int>(c.want.size()) - 1),
        c.want)
        << c.value << " at " << c.column;
  }
}

TEST_F(ConsoleTest, NewLineGoesToColumnOneOfTheNextRow) {
  console().MoveCursor(7, 33);
  console().NewLine();
  ExpectCursor(8, 1);
}

TEST_F(ConsoleTest, NewLineOnTheLastRowScrollsUpOneRow) {
  FillRows();
  // Set after the rows were filled, so that the row scrolled in can be seen to take the current
  // colours and not those of the old text.
  console().SetColour(2, 1);
  console().MoveCursor(25, 5);
  console().NewLine();
  // Each row has moved up by one: the 'B' of row 2 is on top and the 'Y' of row 25 stands in row
  // 24.
  EXPECT_EQ(screen().Text(1, 1, 3), "BBB");
  EXPECT_EQ(screen().Text(24, 1, 3), "YYY");
  for (int column = 1; column <= kColumns; ++column)
    EXPECT_EQ(screen().At(25, column), (Cell{' ', 2, 1})) << column;
  ExpectCursor(25, 1);
}

TEST_F(ConsoleTest, WritingIntoTheLastCellScrollsOnlyWhenMoreOutputFollows) {
  FillRows();
  console().MoveCursor(25, 80);
  // The character is stored but the wrap is only noted, so that the bottom right cell can be used
  // without losing the top row.
  console().PutText("z");
  EXPECT_EQ(screen().Text(1, 1, 1), "A");
  EXPECT_EQ(screen().At(25, 80).ch, 'z');

  // Carries out the pending wrap first, which scrolls, and then writes at the start of the new row
  // 25.
  console().PutText("q");
  EXPECT_EQ(screen().Text(1, 1, 1), "B");
  EXPECT_EQ(screen().At(24, 80).ch, 'z');
  EXPECT_EQ(screen().Text(25), "q" + std::string(79, ' '));
  ExpectCursor(25, 2);
}

TEST_F(ConsoleTest, PendingWrapCountsAsColumnOneForTheEightyColumnRule) {
  console().MoveCursor(25, 80);
  console().PutText("z");
  // If the cursor still counted as standing in column 80, these would seem not to fit. A second
  // new line would follow, and the 'z' would end up in row 23 instead of 24.
  console().PutText(std::string(80, 'w'));  // fits a fresh row: no extra new line
  EXPECT_EQ(screen().At(24, 80).ch, 'z');
  EXPECT_EQ(screen().Text(25), std::string(80, 'w'));
}

TEST_F(ConsoleTest, NewLineAfterAPendingWrapScrollsTwice) {
  FillRows();
  console().MoveCursor(25, 80);
  console().PutText("z");
  // The pending wrap scrolls once and the new line once more. Rows 'A' and 'B' are gone, the 'z'
  // is in row 23, and row 24 is the blank one that the wrap opened.
  console().NewLine();
  EXPECT_EQ(screen().Text(1, 1, 1), "C");
  EXPECT_EQ(screen().At(23, 80).ch, 'z');
  EXPECT_EQ(screen().Text(24), std::string(80, ' '));
  ExpectCursor(25, 1);
}

TEST_F(ConsoleTest, MoveCursorCancelsAPendingWrap) {
  FillRows();
  console().MoveCursor(25, 80);
  console().PutText("z");
  console().MoveCursor(1, 1);
  // With the wrap still pending, this would have scrolled the screen before writing. The 'A'
  // beside it shows that row 1 has not moved.
  console().PutText("!");
  EXPECT_EQ(screen().Text(1, 1, 2), "!A");
  EXPECT_EQ(screen().At(25, 80).ch, 'z');
}

TEST_F(ConsoleTest, TabToWritesBlanksOrStartsANewRow) {
  console().SetColour(3, 0);
  console().MoveCursor(5, 1);
  console().PutText("Player");
  // The six letters leave the cursor in column 7, so blanks go into columns 7 to 19.
  console().TabTo(20);
  ExpectCursor(5, 20);
  for (int column = 7; column < 20; ++column)
    EXPECT_EQ(screen().At(5, column), (Cell{' ', 3, 0})) << column;

  console().TabTo(20);  // already there: nothing written
  ExpectCursor(5, 20);

  console().MoveCursor(6, 30);
  // Column 10 is already passed in row 6, so the tab goes on to row 7 and writes blanks in columns
  // 1 to 9.
  console().TabTo(10);
  ExpectCursor(7, 10);
  EXPECT_EQ(screen().At(7, 1), (Cell{' ', 3, 0}));
  EXPECT_EQ(screen().At(6, 30), (Cell{' ', 7, 0}));  // the old row is left alone
}

TEST_F(ConsoleTest, ClearScreenBlanksInTheCurrentColours) {
  console().MoveCursor(25, 80);
  console().PutText("z");
  // Chosen before clearing, because the blanks take the colours in force at that moment.
  console().SetColour(14, 1);
  console().ClearScreen();
  for (const Cell& cell : screen().cells) EXPECT_EQ(cell, (Cell{' ', 14, 1}));
  ExpectCursor(1, 1);
  // The 'z' above left a wrap pending. Had clearing kept it, this letter would not land in the
  // first cell.
  console().PutText("a");  // no scroll left over from before
  EXPECT_EQ(screen().At(1, 1).ch, 'a');
}

// Adds nothing to the fixture; it gives the tests of keys a suite name of their own.
class ConsoleKeysTest : public ConsoleTest {};

TEST_F(ConsoleKeysTest, AKeyTypedAheadIsTakenOnce) {
  rig.keys.typedAhead.push_back(Key::Char('a'));
  EXPECT_EQ(console().WaitKey(), Key::Char('a'));
  // None waits any more: the next wait blocks, which the script reports.
  EXPECT_THROW(console().WaitKey(), ScriptExhausted);
}

TEST_F(ConsoleKeysTest, TakingTheKeysAlreadyTypedNeverMovesTheClock) {
  // Not zero, so that a clock set back would show as well as one moved on.
  rig.clock.now = 5000;
  rig.keys.Press(Key::Char('a'));
  EXPECT_EQ(console().WaitKey(), Key::Char('a'));
  EXPECT_EQ(rig.clock.now, 5000);
  // The wait that finds no key must leave the clock alone too.
  EXPECT_THROW(console().WaitKey(), ScriptExhausted);
  EXPECT_EQ(rig.clock.now, 5000);
}

// A paste: the keys already typed are handled before the screen is shown again.
TEST_F(ConsoleKeysTest, ABurstOfKeysIsShownOnceNotOnceAKey) {
  for (char c : std::string("paste")) rig.keys.typedAhead.push_back(Key::Char(c));
  std::string read;
  // The five waits together show the screen once. The sixth, below, finds nothing typed and shows
  // it again before it would block.
  for (int i = 0; i < 5; ++i) read += static_cast<char>(console().WaitKey().code);
  EXPECT_EQ(read, "paste");
  EXPECT_EQ(rig.presenter.presents, 1);
  EXPECT_THROW(console().WaitKey(), ScriptExhausted);
  EXPECT_EQ(rig.presenter.presents, 2);
}

// An end met among keys typed ahead comes after them, as it came from the keyboard.
TEST_F(ConsoleKeysTest, AnEndBehindKeysTypedAheadComesAfterThem) {
  rig.keys.typedAhead = {Key::Char('a'), Key::Char('b')};
  // The end falls due as soon as the source has no typed-ahead key left. That can be before the
  // console has handed out the keys it took, so the end has to be held back until they are gone.
  rig.keys.EndWhen(EndCause::Interrupt, [this] { return rig.keys.typedAhead.empty(); });
  EXPECT_EQ(console().WaitKey(), Key::Char('a'));
  EXPECT_EQ(console().WaitKey(), Key::Char('b'));
  EXPECT_THROW(console().WaitKey(), ProgramEnd);
  EXPECT_EQ(rig.keys.ends(), 1);
}

TEST_F(ConsoleKeysTest, WaitKeyShowsTheScreenBeforeBlocking) {
  console().PutText("shown");
  rig.keys.Press(Key::Extended(keys::kUp));
  EXPECT_EQ(console().WaitKey(), Key::Extended(keys::kUp));
  EXPECT_EQ(rig.presenter.presents, 1);
  // The text was already on the screen when it was presented, so a player sees the question before
  // having to answer it.
  EXPECT_EQ(rig.presenter.last.Text(1, 1, 5), "shown");
}

TEST_F(ConsoleKeysTest, KeysTypedDuringAPauseAreKeptInOrder) {
  rig.keys.typedAhead = {Key::Char('1'), Key::Extended(keys::kF1)};
  rig.keys.Press(Key::Char('3'));
  // The keys neither cut the pause short nor get lost: the clock reaches the full second, and the
  // waits below return them in the order typed.
  console().WaitUntil(1'000'000);
  EXPECT_EQ(rig.clock.now, 1'000'000);
  EXPECT_EQ(rig.presenter.presents, 1);
  EXPECT_EQ(console().WaitKey(), Key::Char('1'));
  EXPECT_EQ(console().WaitKey(), Key::Extended(keys::kF1));
  EXPECT_EQ(console().WaitKey(), Key::Char('3'));
}

// A table keeps type-ahead per participant: when the source says the console's was another's,
// it is dropped and the prompt waits for its owner's key. A local host keeps it.
TEST_F(ConsoleKeysTest, APromptTakesTheTypeAheadOnlyWhileTheSourceKeepsIt) {
  struct Case {
    TypeAhead fate;
    Key expected;
  };
  for (const Case& c :
       {Case{TypeAhead::Kept, Key::Char('a')}, Case{TypeAhead::Dropped, Key::Char('z')}}) {
    Rig local;
    local.keys.typedAhead = {Key::Char('a'), Key::Char('b')};
    // Draws 'a' and 'b' into the console's own store before the prompt is announced. The 'z' is
    // pressed afterwards, so it is not type-ahead and remains when the store is dropped.
    local.console.WaitUntil(1);
    local.keys.Press(Key::Char('z'));
    std::vector<PromptOwner> told;
    local.keys.onPrompt = [&told](const PromptOwner& owner) { told.push_back(owner); };
    local.keys.promptTypeAhead = c.fate;
    EXPECT_EQ(local.console.WaitKey(PromptOwner::Seat(Prompt::Roll, 3)), c.expected);
    // The source is told of the prompt once, with the owner given to WaitKey, and told once that
    // it ended.
    EXPECT_EQ(told, std::vector<PromptOwner>{PromptOwner::Seat(Prompt::Roll, 3)});
    EXPECT_EQ(local.keys.promptsEnded, 1);
  }
}

TEST_F(ConsoleKeysTest, ALineIsOnePromptOfItsOwnerEndedEvenByAProgramEnd) {
  std::vector<PromptOwner> told;
  rig.keys.onPrompt = [&told](const PromptOwner& owner) { told.push_back(owner); };
  rig.keys.Type("Ann\r");
  // Four keys are read, but the owner is announced once for the whole line.
  EXPECT_EQ(console().ReadText(std::nullopt, PromptOwner::Seat(Prompt::Name, 2)), "Ann");
  EXPECT_EQ(told, std::vector<PromptOwner>{PromptOwner::Seat(Prompt::Name, 2)});
  EXPECT_EQ(rig.keys.promptsEnded, 1);

  rig.keys.EndWhenScriptRunsOut(EndCause::HangUp);
  // The end leaves WaitKey as an exception, and the source must still hear that the prompt is
  // over: the count goes from 1 to 2.
  EXPECT_THROW(console().WaitKey(PromptOwner::Host(Prompt::Menu)), ProgramEnd);
  EXPECT_EQ(rig.keys.promptsEnded, 2);
}

TEST_F(ConsoleKeysTest, TypeAheadDropsKeysBeyondItsCap) {
  for (int i = 0; i < 10'000; ++i) rig.keys.typedAhead.push_back(Key::Char('x'));
  // The pause makes the console take the keys from the source; without it they would wait there
  // and no cap would apply.
  console().WaitUntil(1);
  int kept = 0;
  try {
    // Ends by the exception, once the stored keys are used up. Keys beyond the cap must be dropped
    // and not left with the source, or the count would reach 10'000.
    for (;;) {
      console().WaitKey();
      ++kept;
    }
  } catch (const ScriptExhausted&) {
    // every key kept was taken
  }
  // The exact cap is left open: at least 256 keys are kept, but not all of them.
  EXPECT_GE(kept, 256);
  EXPECT_LT(kept, 10'000);
}

// Writes down what it is told, under its own name.
class NoteTaker final : public ConsoleWatcher {
 public:
  NoteTaker(std::string name, std::vector<std::string>& notes)
      : name_(std::move(name)), notes_(notes) {}
  void Told(const GameEvent& event) override {
    // Other kinds of event are passed over without a note.
    if (const auto* message = std::get_if<event::Message>(&event))
      notes_.push_back(name_ + " told " + message->text);
  }
  void Waiting(WaitKind kind) override {
    notes_.push_back(name_ + (kind == WaitKind::ForKey ? " waits for a key" : " waits"));
  }
  void KeyTaken(Key key) override {
    // Suits plain character keys; the code of an extended key would not make a readable note.
    notes_.push_back(name_ + " took " + std::string(1, static_cast<char>(key.code)));
  }
  void LineStarted(std::string_view prompt) override {
    notes_.push_back(name_ + " asked " + std::string(prompt));
  }
  void LineEnded() override { notes_.push_back(name_ + " ended"); }

 private:
  std::string name_;
  std::vector<std::string>& notes_;
};

TEST(ConsoleWatchersTest, EveryWatcherIsToldInTurnAndEachHandleDetachesExactlyItsOwn) {
  Rig rig;
  std::vector<std::string> notes;
  NoteTaker a("a", notes);
  NoteTaker b("b", notes);
  // Clears the notes first and returns a copy, so that each check sees the answers to its own
  // message alone.
  const auto tell = [&](const char* text) {
    notes.clear();
    rig.console.Tell(event::Message{text});
    return notes;
  };
  WatcherHandle first = rig.console.Attach(a);
  {
    // Detached at the closing brace, so that message 2 reaches only a.
    const WatcherHandle second = rig.console.Attach(b);
    EXPECT_EQ(tell("1"), (std::vector<std::string>{"a told 1", "b told 1"}));
  }
  EXPECT_EQ(tell("2"), (std::vector<std::string>{"a told 2"}));
  WatcherHandle keeper;
  {
    WatcherHandle moved = rig.console.Attach(b);
    // The attachment now belongs to `keeper`. If the emptied handle still detached something when
    // destroyed, b would miss message 3.
    keeper = std::move(moved);
  }  // the moved-from handle goes, detaching nothing
  EXPECT_EQ(tell("3"), (std::vector<std::string>{"a told 3", "b told 3"}));
  // Assigning over a handle that holds an attachment detaches it.
  first = WatcherHandle();  // replaced: a goes, b stays
  EXPECT_EQ(tell("4"), (std::vector<std::string>{"b told 4"}));
  keeper.Detach();
  EXPECT_TRUE(tell("5").empty());
}

TEST(ConsoleWatchersTest, TheyHearEveryWaitKeyAndLineWithTheWholePromptWritten) {
  Rig rig;
  std::vector<std::string> notes;
  NoteTaker a("a", notes);
  const WatcherHandle watching = rig.console.Attach(a);
  // The 'x' answers WaitKey, and "Al" with its return goes to ReadText.
  rig.keys.Type("xAl\r");
  EXPECT_EQ(rig.console.WaitKey(), Key::Char('x'));
  rig.console.WaitUntil(rig.clock.now + 1000);
  rig.console.PutText("Name of Player # ");
  // The number brings a blank on either side, so two stand between '#' and '1'. The "? " in the
  // expected prompt is added by ReadText, and the watcher is given the line with all of it.
  rig.console.PutNumber(1);
  rig.console.ReadText();
  // Only the single key is noted as taken. The keys of the line show as waits, three for 'A', 'l'
  // and the return, so what is typed into a line is not passed on key by key.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "a waits for a key", "a took x", "a waits", "a asked Name of Player #  1 ? ",
                       // one wait for each key of the line
                       "a waits for a key", "a waits for a key", "a waits for a key", "a ended"}));
}

}  // namespace
}  // namespace vondalix
