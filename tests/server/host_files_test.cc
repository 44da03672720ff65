#include "server/host_files.h"

#include <gtest/gtest.h>

#include <string>

#include "e2e/scratch_dir.h"
#include "store/hall_of_fame.h"
#include "store/saved_game.h"

namespace vondalix::server {
namespace {

// Two tables of one server: each host's saved game is its own, the Hall of Fame one file, and
// its lock held by one table keeps the other out, so that two tables finishing at once both
// keep their entries.
TEST(HostFilesTest, EachHostHasItsOwnGameAndAllShareTheHallOfFameUnderItsLock) {
  e2e::ScratchDir data;
  std::filesystem::create_directory(data.path() / "ann");
  std::filesystem::create_directory(data.path() / "bob");
  HostFiles ann((data.path() / "ann").string(), data.path().string());
  HostFiles bob((data.path() / "bob").string(), data.path().string());

  ASSERT_TRUE(ann.Replace(kSavedGameFile, Bytes{1, 2, 3}).ok);
  EXPECT_TRUE(data.Exists("ann/display.rdb"));
  EXPECT_FALSE(bob.Read(kSavedGameFile).exists);

  LockResult annsLock = ann.TryLockExclusive(kHallOfFameFile);
  ASSERT_EQ(annsLock.state, LockState::Locked);
  EXPECT_EQ(bob.TryLockExclusive(kHallOfFameFile).state, LockState::Busy);
  ASSERT_TRUE(ann.Replace(kHallOfFameFile, Bytes(13, 'a')).ok);
  annsLock.lock.reset();
  LockResult bobsLock = bob.TryLockExclusive(kHallOfFameFile);
  ASSERT_EQ(bobsLock.state, LockState::Locked);
  EXPECT_EQ(bob.Read(kHallOfFameFile).bytes, Bytes(13, 'a'));
  EXPECT_TRUE(data.Exists("kwfame.rdb"));
  EXPECT_FALSE(data.Exists("ann/kwfame.rdb"));
}

}  // namespace
}  // namespace vondalix::server
