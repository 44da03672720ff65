// The record files as the real program finds them at start.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

namespace fs = std::filesystem;

TEST(FilesTest, AStartRemovesTheTemporariesOfAGameKilledWhileWriting) {
  ScratchDir dir;
  long pidMax = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
  ASSERT_GT(pidMax, 0);
  const std::string stale = ".kwfame.rdb.tmp." + std::to_string(pidMax + 1) + ".0";
  const std::string other = ".kwfame.rdb.tmp.x.0";
  for (const std::string& name : {stale, other}) {
    dir.Write(name, "half a table");
    const struct timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() / name).c_str(), old, 0), 0);
  }

  // They go once the title is up, before the game reads its first key.
  auto game = StartGame(dir);
  ASSERT_TRUE(ToMainMenu(*game)) << game->Describe();
  EXPECT_FALSE(dir.Exists(stale));
  EXPECT_TRUE(dir.Exists(other));
}

// kwcolor.rdb is a folder: the answer holds for the run, and why it could not be kept is told
// once, below the last screen, after the terminal is restored.
TEST(FilesTest, AColourAnswerThatCannotBeStoredIsToldOnStderrAtTheEnd) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "kwcolor.rdb");
  auto game = StartGame(dir);
  ASSERT_TRUE(ToMainMenu(*game, 'y'));
  EXPECT_EQ(game->screen().Find("could not be stored"), std::nullopt) << game->Describe();
  game->Send("q");
  ASSERT_EQ(game->WaitExit(), 0) << game->Describe();

  const VirtualTerminal& screen = game->screen();
  const std::string line =
      "vondalix: the colour answer could not be stored, so the question comes again:";
  const std::optional<Position> gameOver = screen.Find(kGameOver);
  const std::optional<Position> told = screen.Find("vondalix: the colour answer");
  ASSERT_TRUE(gameOver && told) << game->Describe();
  EXPECT_GT(told->row, gameOver->row);
  EXPECT_EQ(told->col, 1);
  EXPECT_EQ(screen.Row(told->row), line) << game->Describe();
  EXPECT_EQ(screen.Row(told->row + 1), "  kwcolor.rdb is not a regular file") << game->Describe();
  // Once: nothing of it in the rows below.
  for (int row = told->row + 2; row <= screen.rows(); ++row) {
    EXPECT_EQ(screen.Row(row).find("vondalix:"), std::string::npos) << game->Describe();
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "kwcolor.rdb"));
}

}  // namespace
}  // namespace vondalix::e2e
