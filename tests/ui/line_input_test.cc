/*
 * Checks how a typed line becomes a value and what the screen shows while it is being typed.
 * LineNumber and LineText are tested as plain functions on strings, while the reading tests queue
 * keys in a fake rig, call the console and then inspect the returned line, the cells and the
 * cursor. The keys have to be queued before the read, because a script that runs out throws
 * ScriptExhausted. Some tests use that on purpose to stop in the middle of a line.
 */
#include "ui/line_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace vondalix {
namespace {

using testing::Rig;

// The number ends at the first character that cannot continue it, and an exponent mark without
// digits is left out, so "3e+" gives 3. Values too large become infinity and values too small
// become 0, even where the exponent has more digits than an integer type can hold. A zero before
// the exponent stays 0 however large the exponent is.
TEST(LineNumberTest, ReadsTheLeadingNumber) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string line;
    double want;
  } cases[] = {
      {"150abc", 150},
      {"  -12.5e1x", -125},
      {"1D3", 1000},
      {"1d3", 1000},
      {"2e-2", 0.02},
      {"+7", 7},
      {"25.5", 25.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"007", 7},
      {"1e9999", kInf},
      {"-1e9999", -kInf},
      {"1e99999999999999999999999", kInf},
      {std::string(400, '9'), kInf},
      {"1e-9999", 0},
      {"0.0000001e-99999999999", 0},
      {"0e9999", 0},
      {"3e", 3},
      {"3e+", 3},
      {"3Dx", 3},
      {"4.e1", 40},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+.", 0},
      {".", 0},
      {"- 5", 0},
      {"1,000", 1},
      {"12 34", 12},
      {"\t5", 0},  // only blanks are skipped
  };
  // The comparison is exact, but -0.0 equals 0, so the sign of a zero result is not checked.
  for (const Case& c : cases) EXPECT_EQ(LineNumber(c.line), c.want) << '"' << c.line << '"';
}

// EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place, which is looser
// than the exact comparison in the table above.
TEST(LineNumberTest, KeepsFullPrecision) {
  EXPECT_DOUBLE_EQ(LineNumber("0.1"), 0.1);
  EXPECT_DOUBLE_EQ(LineNumber("123456.789"), 123456.789);
  EXPECT_DOUBLE_EQ(LineNumber("1.7976931348623157e308"), std::numeric_limits<double>::max());
}

// Leading blanks and tabs are skipped, unlike in LineNumber, where a leading tab gives 0. A quote
// has its meaning only as the first character after them: commas are then kept, the text ends at
// the next quote or at the end of the line, and what follows the closing quote is dropped.
// Unquoted text keeps its trailing blanks.
TEST(LineTextTest, ReadsUpToACommaOrInsideQuotes) {
  struct Case {
    std::string line, want;
  } cases[] = {
      {"Smith, Jo", "Smith"},
      {"  \"a,b\" c", "a,b"},
      {"\"open quote, rest", "open quote, rest"},
      {"\"", ""},
      {" \t Ann", "Ann"},
      {"Ann ", "Ann "},
      {",x", ""},
      {"", ""},
      {"   ", ""},
      {"x\"y\",z", "x\"y\""},
  };
  for (const Case& c : cases) EXPECT_EQ(LineText(c.line), c.want) << '"' << c.line << '"';
}

class ReadLineTest : public ::testing::Test {
 protected:
  std::optional<std::string> Read(EscapeMode escape = EscapeMode::Erases) {
    return rig.console.ReadLine(std::nullopt, escape);
  }
  Rig rig;
};

TEST_F(ReadLineTest, ShowsThePromptEchoesAndEndsWithANewLine) {
  rig.console.MoveCursor(16, 1);
  rig.keys.Type("Ann");
  rig.keys.Enter();
  EXPECT_EQ(rig.console.ReadLine(" Name"), "Ann");
  EXPECT_EQ(rig.Text(16, 1, 10), " Name? Ann");
  EXPECT_EQ(rig.screen().cursorRow, 17);
  EXPECT_EQ(rig.screen().cursorColumn, 1);
}

TEST_F(ReadLineTest, WithoutAPromptStillShowsTheQuestionMark) {
  rig.keys.Enter();
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(rig.Text(1, 1, 2), "? ");
}

TEST_F(ReadLineTest, TheCursorShowsOnlyDuringInput) {
  struct Watcher : ScreenPresenter {
    void Present(const Screen& screen) override { visible.push_back(screen.cursorVisible); }
    std::vector<bool> visible;
  } watcher;
  testing::FakeClock clock;
  testing::ScriptedKeys keys(clock);
  Console console(watcher, keys, clock);
  keys.Type("a");
  keys.Enter();
  EXPECT_EQ(console.ReadLine("x"), "a");
  EXPECT_FALSE(console.screen().cursorVisible);
  ASSERT_FALSE(watcher.visible.empty());
  for (bool visible : watcher.visible) EXPECT_TRUE(visible);

  // Hidden again when the keys run out in the middle of the line.
  keys.Type("b");
  // The exception leaves ReadLine before its normal end, so hiding the cursor must not depend on
  // Enter having been read.
  EXPECT_THROW(console.ReadLine("x"), testing::ScriptExhausted);
  EXPECT_FALSE(console.screen().cursorVisible);
}

// The screen tells a host what the line in progress reads, and nothing outside line input.
TEST_F(ReadLineTest, TheScreenNamesTheKindOfLineInProgress) {
  struct Watcher : ScreenPresenter {
    void Present(const Screen& screen) override { kinds.push_back(screen.line); }
    std::vector<LineKind> kinds;
  } watcher;
  testing::FakeClock clock;
  testing::ScriptedKeys keys(clock);
  Console console(watcher, keys, clock);
  const struct {
    std::function<void()> read;
    LineKind kind;
  } cases[] = {
      {[&] { console.ReadText("Name"); }, LineKind::Text},
      {[&] { console.ReadNumber("Amount"); }, LineKind::Number},
      {[&] { console.ReadLine(" Bet ", EscapeMode::Quits, LineKind::Number); }, LineKind::Number},
      {[&] { console.ReadLine("x"); }, LineKind::Text},
  };
  for (const auto& c : cases) {
    watcher.kinds.clear();
    keys.Type("1");
    keys.Enter();
    c.read();
    ASSERT_FALSE(watcher.kinds.empty());
    for (LineKind kind : watcher.kinds) EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(console.screen().line, LineKind::None);
  }
  // The list of kinds still ends with Text from the last case, so the None expected below has to
  // come from a screen presented during this wait.
  console.WaitUntil(console.Now() + 1000);
  EXPECT_EQ(watcher.kinds.back(), LineKind::None);
}

TEST_F(ReadLineTest, BackspaceAndLeftArrowEraseTheLastCharacter) {
  rig.console.MoveCursor(5, 1);
  rig.keys.Type("abc");
  rig.keys.Press(Key::Char(keys::kBackspace));
  rig.keys.Press(Key::Extended(keys::kLeft));
  rig.keys.Type("Z");
  rig.keys.Enter();
  EXPECT_EQ(Read(), "aZ");
  EXPECT_EQ(rig.Text(5, 1, 6), "? aZ  ");
}

TEST_F(ReadLineTest, ErasingMovesBackAcrossARowStart) {
  rig.console.MoveCursor(5, 77);  // "? " fills 77-78, echo at 79, 80, then row 6
  rig.keys.Type("abcd");
  rig.keys.Press(Key::Char(keys::kBackspace));
  rig.keys.Press(Key::Char(keys::kBackspace));
  // No Enter is queued, so the read stops by exception right after the second erasure and the
  // half-typed line can be inspected. The c and d had gone to columns 1 and 2 of row 6, and the
  // cursor is back where c was.
  EXPECT_THROW(Read(), testing::ScriptExhausted);
  EXPECT_EQ(rig.Text(5, 77, 80), "? ab");
  EXPECT_EQ(rig.Text(6, 1, 2), "  ");
  EXPECT_EQ(rig.screen().cursorRow, 6);
  EXPECT_EQ(rig.screen().cursorColumn, 1);

  Rig again;
  again.console.MoveCursor(5, 77);
  again.keys.Type("abcd");
  // The third erasure goes back over the row start and frees column 80 of row 5, where the X then
  // lands.
  for (int i = 0; i < 3; ++i) again.keys.Press(Key::Char(keys::kBackspace));
  again.keys.Type("X");
  again.keys.Enter();
  EXPECT_EQ(again.console.ReadLine(std::nullopt), "aX");
  EXPECT_EQ(again.Text(5, 77, 80), "? aX");
  EXPECT_EQ(again.Text(6, 1, 2), "  ");
}

TEST_F(ReadLineTest, ErasingTheLastCellOfTheScreenUndoesThePendingWrap) {
  rig.console.MoveCursor(25, 76);
  rig.keys.Type("abc");  // c lands in the screen's last cell
  rig.keys.Press(Key::Char(keys::kBackspace));
  rig.keys.Type("Z");
  rig.keys.Enter();
  EXPECT_EQ(Read(), "abZ");
  // Shown before Enter was read: nothing had scrolled while the line stayed in place.
  EXPECT_EQ(rig.presenter.last.Text(25, 76, 80), "? abZ");
  // Then the pending wrap scrolls, and the new line does.
  EXPECT_EQ(rig.Text(23, 76, 80), "? abZ");
}

TEST_F(ReadLineTest, EscapeErasesEverythingTyped) {
  rig.keys.Type("12x");
  rig.keys.Escape();
  rig.keys.Enter();
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(rig.Text(1, 1, 6), "?     ");

  rig.keys.Type("77");
  rig.keys.Escape();
  rig.keys.Enter();
  // Escape has removed the 77, and an empty line reads as 0, so the caller cannot tell this from a
  // typed 0.
  EXPECT_EQ(rig.console.ReadNumber(), 0);
  rig.keys.Type("Bo");
  rig.keys.Escape();
  rig.keys.Type("Al, Jo");
  rig.keys.Enter();
  EXPECT_EQ(rig.console.ReadText(), "Al");
}

TEST_F(ReadLineTest, EscapeCanQuitAtOnce) {
  rig.console.MoveCursor(16, 1);
  rig.keys.Type("50");
  rig.keys.Escape();
  rig.keys.Type("9");
  // The quit comes back as nullopt because an empty string already means that Enter was pressed on
  // an empty line.
  EXPECT_EQ(rig.console.ReadLine(" New Minimum Bet ", EscapeMode::Quits), std::nullopt);
  EXPECT_EQ(rig.Text(16, 1, 21), " New Minimum Bet ? 50");
  EXPECT_EQ(rig.screen().cursorRow, 16);  // no new line
  EXPECT_EQ(rig.screen().cursorColumn, 22);
  EXPECT_FALSE(rig.screen().cursorVisible);
  EXPECT_EQ(rig.console.WaitKey(), Key::Char('9'));  // later keys stay unread
}

TEST_F(ReadLineTest, TabIsKeptAndEchoedAsItsOwnCellOtherControlKeysAreIgnored) {
  // A Tab is echoed as the cell the board and the Hall of Fame later draw for it, so the typed
  // name and the shown name agree; codes that are no editing key neither show nor count.
  for (std::uint8_t code = 1; code < 32; ++code) {
    if (code == keys::kBackspace || code == keys::kEnter || code == keys::kEscape) continue;
    SCOPED_TRACE(static_cast<int>(code));
    Rig fresh;
    fresh.keys.Type("a");
    fresh.keys.Press(Key::Char(code));
    fresh.keys.Type("b");
    fresh.keys.Enter();
    const bool kept = code == keys::kTab;
    EXPECT_EQ(fresh.console.ReadLine(std::nullopt), kept ? "a\tb" : "ab");
    EXPECT_EQ(fresh.Text(1, 1, 6), kept ? "? a\tb " : "? ab  ");
  }
  rig.keys.Type("a");
  rig.keys.Press(Key::Extended(keys::kRight));
  rig.keys.Press(Key::Extended(keys::kF1));
  rig.keys.Press(Key::Char(0xB2));
  rig.keys.Enter();
  EXPECT_EQ(Read(), "a\xB2");
  EXPECT_EQ(rig.Text(1, 1, 5), "? a\xB2 ");
}

TEST_F(ReadLineTest, ErasingAnEmptyLineDoesNothing) {
  rig.console.MoveCursor(3, 5);
  rig.keys.Press(Key::Char(keys::kBackspace));
  rig.keys.Press(Key::Extended(keys::kLeft));
  rig.keys.Escape();
  rig.keys.Enter();
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(rig.Text(3, 5, 6), "? ");
}

TEST_F(ReadLineTest, APasteBurstKeepsTheFirst255Characters) {
  rig.console.MoveCursor(16, 1);
  std::string burst;
  for (int i = 0; i < 10'000; ++i) burst += static_cast<char>('a' + i % 26);
  rig.keys.Type(burst);
  // Only 255 characters have been kept by now, so this erases the 255th of the burst and not the
  // last one typed, and the exclamation mark takes its place.
  rig.keys.Press(Key::Char(keys::kBackspace));
  rig.keys.Type("!");
  rig.keys.Enter();
  const std::optional<std::string> line = Read();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size(), kMaxLineLength);
  EXPECT_EQ(*line, burst.substr(0, 254) + "!");
  // "? " and 255 echoed characters: rows 16 to 19, the last one ending at column 17.
  EXPECT_EQ(rig.Text(19, 15, 17), burst.substr(252, 2) + "!");
  EXPECT_EQ(rig.Text(19, 18, 80), std::string(63, ' '));
  EXPECT_EQ(rig.screen().cursorRow, 20);
}

TEST_F(ReadLineTest, KeysTypedDuringAPauseFeedTheNextLine) {
  // The carriage return ends the line, so the read finds both the digits and its end among keys
  // typed before it began.
  for (char c : std::string("42\r")) rig.keys.typedAhead.push_back(Key::Char(c));
  rig.console.WaitUntil(TicksToMicros(18));
  EXPECT_EQ(rig.console.ReadNumber(" Bet"), 42);
}

}  // namespace
}  // namespace vondalix
