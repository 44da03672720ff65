// Start-up, the main menu and the terminal, with the real program in a pseudo-terminal.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

// One run of text expected in a single foreground colour, its first character in column `col`,
// counted from 1.
struct Segment {
  int col;
  std::string_view text;
  int fg;
};

// Checks text and foreground run by run, and a background of 0 under every cell, blanks included.
// The EXPECT macros let one call report each mismatch in the row.
void ExpectSegments(const VirtualTerminal& screen, int row, const std::vector<Segment>& segments) {
  for (const Segment& segment : segments) {
    // Bytes stand for columns here, so a segment's text must be ASCII: a multi-byte character
    // would make the loop run past the segment's end.
    const int length = static_cast<int>(segment.text.size());
    EXPECT_EQ(screen.Text(row, segment.col, length), segment.text) << "row " << row;
    for (int col = segment.col; col < segment.col + length; ++col) {
      // A blank shows no foreground, so none is sent for it: its background is what shows.
      if (screen.Cell(row, col).ch != U' ') {
        EXPECT_EQ(screen.Cell(row, col).fg, segment.fg) << "row " << row << ", column " << col;
      }
      EXPECT_EQ(screen.Cell(row, col).bg, 0) << "row " << row << ", column " << col;
    }
  }
}

// Every cell with its colours, to tell whether anything at all has changed.
std::vector<std::string> Snapshot(const VirtualTerminal& screen) {
  // One string per screen row, so two snapshots compare with ==. The cursor is not part of it.
  std::vector<std::string> rows;
  for (int row = 1; row <= screen.rows(); ++row) {
    std::string line;
    for (int col = 1; col <= screen.cols(); ++col) {
      const CellView cell = screen.Cell(row, col);
      // The + 1 keeps a colour of -1 a letter: -1 gives 'a', 0 gives 'b', 15 gives 'q'.
      line += Utf8(cell.ch) + char('a' + cell.fg + 1) + char('a' + cell.bg + 1);
    }
    rows.push_back(line);
  }
  return rows;
}

// gtest builds a new fixture for each test, so no test finds files another left. `dir_` also
// outlives the session, which is a local of the test body.
class StartupTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(StartupTest, TitleScreenThenTheColourQuestionThenTheMenu) {
  auto game = StartGame(dir_);
  ASSERT_TRUE(game->WaitForText(13, 25, kPressAnyKey, Settled())) << game->Describe();
  // A reference to the live screen, so the checks after each later wait see what has been drawn by
  // then.
  const VirtualTerminal& screen = game->screen();
  ExpectSegments(screen, 3, {{45, "Vondalix", 15}});
  ExpectSegments(screen, 11, {{10, "This game is intended for ENTERTAINMENT PURPOSES ONLY", 3}});
  ExpectSegments(screen, 13, {{25, kPressAnyKey, 3}});
  // The banner: shaded blocks on rows 1 to 7, and nothing right of column 40 but the name.
  bool shaded = false;
  // A single ▓ in rows 1 to 7 is enough for `shaded`. The blank check goes on to row 9 and spares
  // columns 45 to 52 of row 3, the eight cells of the name.
  for (int row = 1; row <= 9; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (screen.Cell(row, col).ch == U'▓') shaded = shaded || row <= 7;
      if (col > 40 && !(row == 3 && col >= 45 && col < 53)) {
        EXPECT_EQ(screen.Cell(row, col).ch, U' ') << "row " << row << ", column " << col;
      }
    }
  }
  EXPECT_TRUE(shaded) << game->Describe();
  EXPECT_FALSE(screen.CursorVisible());

  game->Send(" ");
  ASSERT_TRUE(game->WaitForText(kMessageRow, 1, kColourQuestion, Settled())) << game->Describe();
  EXPECT_EQ(screen.Row(13), "");
  // While the question is open the file must exist and be empty: a missing one reads as no value,
  // which is not equal to "".
  EXPECT_EQ(dir_.Read("kwcolor.rdb"), "");

  game->Send("y");
  ASSERT_TRUE(game->WaitForText(kMessageRow, 1, kMenuLine, Settled())) << game->Describe();
  // The runs adjoin, so no column goes unchecked: "ew game, " is 9 long and fills columns 2 to 10,
  // and "C" follows at 11.
  ExpectSegments(screen, kMessageRow,
                 {{1, "N", 15},
                  {2, "ew game, ", 3},
                  {11, "C", 15},
                  {12, "ontinue previous, ", 3},
                  {30, "P", 15},
                  {31, "lay Computer or ", 3},
                  {47, "Q", 15},
                  {48, "uit (N/C/P/Q) ", 3}});
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_EQ(Hex(dir_.Read("kwcolor.rdb").value_or("missing")), "04 00");
}

TEST_F(StartupTest, OtherKeysAtTheMenuChangeNothing) {
  auto game = StartGame(dir_);
  ASSERT_TRUE(ToMainMenu(*game));
  // Output must have stopped first, or a half-drawn menu would become the reference for every key
  // below.
  ASSERT_TRUE(game->WaitQuiet(Millis{300}));
  const std::vector<std::string> before = Snapshot(game->screen());

  // `special` decides how a key is sent: if set, `bytes` is ignored. `name` only labels failures.
  struct Key {
    const char* name;
    std::string bytes;
    std::optional<SpecialKey> special;
  };
  const Key keys[] = {{"x", "x", {}},
                      {"Enter", std::string(kEnter), {}},
                      {"Esc", std::string(kEsc), {}},
                      {"Up", "", SpecialKey::kUp},
                      {"F1", "", SpecialKey::kF1},
                      {"1", "1", {}}};
  for (const Key& key : keys) {
    if (key.special) {
      game->Press(*key.special);
    } else {
      game->Send(key.bytes);
    }
    // Gives the key time to show an effect; comparing at once could pass before the game had
    // reacted.
    ASSERT_TRUE(game->WaitQuiet(Millis{300}));
    ASSERT_FALSE(game->Exited()) << key.name << "\n" << game->Describe();
    EXPECT_EQ(Snapshot(game->screen()), before) << key.name << "\n" << game->Describe();
  }
  EXPECT_EQ(Hex(dir_.Read("kwcolor.rdb").value_or("missing")), "04 00");
}

// The game is started by a shell that records the terminal's modes around it.
TEST_F(StartupTest, QuitWritesGameOverAndLeavesTheTerminalAsItFoundIt) {
  auto shell = StartGameRecordingModes(dir_);
  ASSERT_TRUE(ToMainMenu(*shell));
  shell->Send("q");
  // This is the shell's own exit status; the game's is the one recorded in the file exit-status.
  ASSERT_EQ(shell->WaitExit(), 0) << shell->Describe();
  EXPECT_EQ(dir_.Read("exit-status"), "0\n");
  // Without this, two missing files would compare equal below and the test would pass with no
  // modes recorded.
  ASSERT_TRUE(dir_.Read("stty-before").has_value());
  EXPECT_EQ(dir_.Read("stty-before"), dir_.Read("stty-after"));

  // The last screen stays, moved up as a whole if the terminal scrolled at the exit.
  const VirtualTerminal& screen = shell->screen();
  const std::optional<Position> gameOver = screen.Find(kGameOver);
  ASSERT_TRUE(gameOver.has_value()) << shell->Describe();
  EXPECT_EQ(gameOver->col, 30);
  // Rows the screen has scrolled up: with the text found on row 19 the shift is 1, and the name is
  // looked for on row 2 instead of 3. At the limit of 2 it is still on row 1.
  const int shift = 20 - gameOver->row;
  EXPECT_LE(shift, 2) << shell->Describe();
  EXPECT_EQ(screen.Cell(gameOver->row, 30).fg, 15);
  EXPECT_EQ(screen.Text(3 - shift, 45, 8), "Vondalix") << shell->Describe();
  EXPECT_TRUE(screen.CursorVisible());
}

TEST_F(StartupTest, SigtermAtTheMenuEndsWith143AndRestoresTheTerminal) {
  auto shell = StartGameRecordingModes(dir_);
  ASSERT_TRUE(ToMainMenu(*shell));
  const std::vector<pid_t> game = ChildrenOf(shell->pid());
  // Exactly one child, so that the signal surely goes to the game and not to some other process of
  // the shell.
  ASSERT_EQ(game.size(), 1u);
  kill(game.front(), SIGTERM);
  ASSERT_EQ(shell->WaitExit(), 0) << shell->Describe();
  // 143 is 128 + 15, the shell's way of reporting a child killed by SIGTERM.
  EXPECT_EQ(dir_.Read("exit-status"), "143\n");
  ASSERT_TRUE(dir_.Read("stty-before").has_value());
  EXPECT_EQ(dir_.Read("stty-before"), dir_.Read("stty-after"));
  EXPECT_TRUE(shell->screen().CursorVisible());
}

TEST_F(StartupTest, ASmallTerminalShowsANoticeUntilItIsResized) {
  auto game = StartGame(dir_, {}, 20, 60);
  ASSERT_TRUE(game->WaitUntil([](const VirtualTerminal& screen) {
    // The notice is 63 characters long and cannot fit on one row of 60, so the search must not
    // depend on where it wraps.
    return screen.ContainsIgnoringBlanks(
        "Vondalix needs a terminal of at least 80×24; this one is 60×20.");
  })) << game->Describe();
  // Rows come first here, while the notice gives columns first. No key is sent: the resize alone
  // must bring up the title screen.
  game->Resize(25, 80);
  ASSERT_TRUE(game->WaitForText(13, 25, kPressAnyKey, Settled())) << game->Describe();
  EXPECT_EQ(game->screen().Text(3, 45, 8), "Vondalix");
  EXPECT_EQ(game->screen().Text(11, 10, 21), "This game is intended");
  EXPECT_FALSE(game->screen().ContainsIgnoringBlanks("needs a terminal")) << game->Describe();
}

TEST_F(StartupTest, LeftWhileTooSmallTheNoticeStaysAsTheLastScreen) {
  auto game = StartGame(dir_, {}, 20, 60);
  constexpr std::string_view kNotice =
      "Vondalix needs a terminal of at least 80×24; this one is 60×20.";
  ASSERT_TRUE(game->WaitUntil([&](const VirtualTerminal& screen) {
    return screen.ContainsIgnoringBlanks(kNotice);
  })) << game->Describe();
  game->Send("\x03");
  // 130 is 128 + 2, for SIGINT. As an EXPECT it lets the screen checks below run even if the
  // status is wrong.
  EXPECT_EQ(game->WaitExit(), 130) << game->Describe();
  // The game's screen, never shown at this size, is not written out wrapped to 60 columns.
  EXPECT_TRUE(game->screen().ContainsIgnoringBlanks(kNotice)) << game->Describe();
  EXPECT_FALSE(game->screen().Find("THE DICE GAME").has_value()) << game->Describe();
  EXPECT_TRUE(game->screen().CursorVisible());
}

TEST_F(StartupTest, AStoredColourSkipsTheQuestion) {
  // Must come before the start, so that the game finds it. The length 2 is needed because the
  // second byte is NUL, where a plain C string would end.
  dir_.Write("kwcolor.rdb", std::string("\x02\x00", 2));
  auto game = StartGame(dir_);
  ASSERT_TRUE(game->WaitForText(13, 25, kPressAnyKey, Settled())) << game->Describe();
  // The key that leaves the title screen is only waited for: a "q" does not quit.
  game->Send("q");
  // Waits for any message, not for the menu itself, so that a colour question asked by mistake
  // fails the next check with its text instead of running into a timeout.
  ASSERT_TRUE(game->WaitUntil(
      [](const VirtualTerminal& screen) { return !MessageLine(screen).empty(); }, Settled()))
      << game->Describe();
  EXPECT_EQ(game->screen().Text(kMessageRow, 1, static_cast<int>(kMenuLine.size())), kMenuLine)
      << game->Describe();
  EXPECT_FALSE(game->Exited());
  // The stored value is left as it was, not replaced by the 04 00 that answering "y" writes.
  EXPECT_EQ(Hex(dir_.Read("kwcolor.rdb").value_or("missing")), "02 00");
}

}  // namespace
}  // namespace vondalix::e2e
