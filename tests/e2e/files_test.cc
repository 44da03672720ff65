// The record files as the real program finds them at start.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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

  auto game = StartGame(dir);
  ASSERT_TRUE(game->WaitForText(13, 25, kPressAnyKey, Settled())) << game->Describe();
  EXPECT_FALSE(dir.Exists(stale));
  EXPECT_TRUE(dir.Exists(other));
}

}  // namespace
}  // namespace vondalix::e2e
