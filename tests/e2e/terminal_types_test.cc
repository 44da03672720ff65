// The game under other terminal types than the harness's xterm-256color.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

// Terminals with and without an alternate screen, with and without colour.
class TerminalTypeTest : public ::testing::TestWithParam<const char*> {
 protected:
  ScratchDir dir_;
};

TEST_P(TerminalTypeTest, QuitLeavesTheLastScreenWithNothingStrayOnIt) {
  auto game = StartGame(dir_, {std::string("TERM=") + GetParam()});
  ASSERT_TRUE(ToMainMenu(*game));
  game->Send("q");
  ASSERT_EQ(game->WaitExit(), 0) << game->Describe();

  const VirtualTerminal& screen = game->screen();
  const std::optional<Position> gameOver = screen.Find(kGameOver);
  ASSERT_TRUE(gameOver.has_value()) << game->Describe();
  EXPECT_EQ(gameOver->col, 30);
  const int shift = 20 - gameOver->row;
  EXPECT_EQ(screen.Text(3 - shift, 45, 8), "Vondalix") << game->Describe();
  // Terminfo padding ("$<5>") is a delay for the terminal, never text for it.
  EXPECT_FALSE(screen.Find("$<").has_value()) << game->Describe();
  for (int row = gameOver->row + 1; row <= screen.rows(); ++row) {
    EXPECT_EQ(screen.Row(row), "") << "row " << row << "\n" << game->Describe();
  }
  EXPECT_TRUE(screen.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeTest,
                         ::testing::Values("xterm", "screen", "linux", "vt100"),
                         [](const auto& info) { return std::string(info.param); });

// Under an eight-colour entry, bright is drawn bright where the terminal is known to take the
// codes, and bold elsewhere (where the name beside the banner would then come out grey in a
// terminal that does not brighten bold).
TEST(TerminalColoursTest, BrightWhiteUnderEightColourEntries) {
  const struct {
    std::vector<std::string> env;
    int fg;
  } cases[] = {
      {{"TERM=screen"}, 15},
      {{"TERM=xterm"}, 15},
      {{"TERM=linux"}, 7},
      {{"TERM=screen", "VONDALIX_COLOURS=8"}, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.size() > 1 ? c.env[0] + " " + c.env[1] : c.env[0]);
    ScratchDir dir;
    auto game = StartGame(dir, c.env);
    ASSERT_TRUE(game->WaitForText(3, 45, "Vondalix", Settled())) << game->Describe();
    EXPECT_EQ(game->screen().Cell(3, 45).fg, c.fg);
    EXPECT_EQ(game->screen().Cell(3, 45).bg, 0);
  }
}

// A colour setting the game cannot follow is told on stderr, below the last screen.
TEST(TerminalColoursTest, ASettingNotFollowedIsToldBelowTheLastScreen) {
  const struct {
    std::vector<std::string> env;
    const char* notice;
  } cases[] = {
      {{"VONDALIX_COLOURS=sixteen"},
       "vondalix: warning: VONDALIX_COLOURS=sixteen is not one of 8, 16, 256; ignored"},
      {{"TERM=linux", "VONDALIX_COLOURS=16"},
       "vondalix: VONDALIX_COLOURS=16: terminfo has no entry of TERM \"linux\" with 16 colours; "
       "drawn in 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    ScratchDir dir;
    auto game = StartGame(dir, c.env);
    ASSERT_TRUE(ToMainMenu(*game));
    game->Send("q");
    ASSERT_EQ(game->WaitExit(), 0) << game->Describe();
    const std::optional<Position> gameOver = game->screen().Find(kGameOver);
    const std::optional<Position> notice = game->screen().Find("vondalix: ");
    ASSERT_TRUE(gameOver && notice) << game->Describe();
    EXPECT_GT(notice->row, gameOver->row) << game->Describe();
    EXPECT_TRUE(game->screen().ContainsIgnoringBlanks(c.notice)) << game->Describe();
  }
}

// The screen printed again at the end, on a terminal whose own background is white.
class LastScreenTest : public ::testing::TestWithParam<const char*> {
 protected:
  ScratchDir dir_;
};

TEST_P(LastScreenTest, KeepsTheGamesColoursAndCharactersInEveryCell) {
  PtySession game(SessionOptions{.argv = {VONDALIX_BINARY},
                                 .workDir = dir_.path(),
                                 .extraEnv = {std::string("LANG=") + GetParam()},
                                 .defaultColours = DefaultColours::kDarkOnLight});
  ASSERT_TRUE(game.WaitForText(13, 25, kPressAnyKey, Settled())) << game.Describe();
  // The banner's shaded block, as the game drew it in this locale.
  const std::optional<Position> shade = game.screen().Find(Utf8(U'\u2593'));
  const std::optional<Position> lineShade = game.screen().Find(Utf8(U'\u2592'));
  ASSERT_TRUE(shade || lineShade) << game.Describe();
  const Position banner = shade ? *shade : *lineShade;
  const char32_t drawn = game.screen().Cell(banner.row, banner.col).ch;
  ASSERT_TRUE(ToMainMenu(game));
  game.Send("q");
  ASSERT_EQ(game.WaitExit(), 0) << game.Describe();

  const VirtualTerminal& screen = game.screen();
  const std::optional<Position> gameOver = screen.Find(kGameOver);
  ASSERT_TRUE(gameOver.has_value()) << game.Describe();
  const int shift = 20 - gameOver->row;
  EXPECT_EQ(screen.Cell(banner.row - shift, banner.col).ch, drawn) << game.Describe();
  for (int row = std::max(1, 1 - shift); row <= gameOver->row; ++row) {
    for (int col = 1; col <= screen.cols(); ++col) {
      const CellView cell = screen.Cell(row, col);
      ASSERT_EQ(cell.bg, 0) << row << ", " << col << "\n" << game.Describe();
      ASSERT_NE(cell.fg, kDefaultColour) << row << ", " << col << "\n" << game.Describe();
    }
  }
  EXPECT_EQ(screen.Cell(gameOver->row + 1, 1).bg, kDefaultColour);
}

INSTANTIATE_TEST_SUITE_P(Locales, LastScreenTest, ::testing::Values("C.UTF-8", "C"),
                         [](const auto& info) {
                           return std::string(info.param) == "C" ? "C" : "Utf8";
                         });

// Where the cursor cannot be hidden it waits where the game's own cursor is: after the title's
// "Press any key", at the start of the next row.
TEST(TerminalCursorTest, RestsAtTheGamesCursorWhereItCannotBeHidden) {
  ScratchDir dir;
  auto game = StartGame(dir, {"TERM=vt100"});
  ASSERT_TRUE(game->WaitForText(13, 25, kPressAnyKey, Settled())) << game->Describe();
  EXPECT_EQ(game->screen().Cursor(), (Position{14, 1})) << game->Describe();

  ScratchDir hidden;
  auto xterm = StartGame(hidden, {"TERM=xterm"});
  ASSERT_TRUE(xterm->WaitForText(13, 25, kPressAnyKey, Settled())) << xterm->Describe();
  EXPECT_FALSE(xterm->screen().CursorVisible());
}

}  // namespace
}  // namespace vondalix::e2e
