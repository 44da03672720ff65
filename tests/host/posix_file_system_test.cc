/*
 * Exercises PosixFileSystem on a real temporary directory, which the fixture makes for each test
 * and deletes afterwards. The tests act through the class and then check the result through it or
 * directly with std::filesystem, listing the directory where a leftover temporary would matter.
 * They cover replacing, creating, removing and locking, along with refused names and failing
 * writes. The last two run several processes at once that share nothing but the directory, to show
 * that concurrent updates all survive.
 */
#include "host/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/hall_of_fame.h"
#include "store/record_file.h"
#include "support/fakes.h"

namespace vondalix::testing {
namespace {

namespace fs = std::filesystem;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in this buffer with the name it chose, so dir is taken from it
    // only after the call.
    std::string pattern = (fs::temp_directory_path() / "vondalix-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // A test may have taken away write permission, and without it remove_all could not delete the
    // entries inside.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }

  // The names in the directory, temporaries included.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so sorting is what allows comparison with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `body` in `count` child processes at once; true when every one returned true.
  template <typename Body>
  bool InChildren(int count, Body body) {
    // All children are started before the first wait, so that their work can overlap.
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
      pid_t pid = ::fork();
      // _exit keeps the child from returning into the test runner or flushing output buffers
      // copied from the parent. Only the exit status gets back, so a body must return false to
      // report failure; an EXPECT failing in the child would not reach the parent's result.
      if (pid == 0) ::_exit(body(i) ? 0 : 1);
      children.push_back(pid);
    }
    bool allOk = true;
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      // Follows the wait, so each child is still collected after an earlier one failed. A child
      // killed by a signal counts as a failure too.
      allOk = allOk && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return allOk;
  }

  fs::path dir;
};

TEST_F(PosixFileSystemTest, ReplacesWholeFilesAndLeavesNoTemporaryBehind) {
  PosixFileSystem files(dir.string());
  // A missing file is a successful read with exists false, so a caller has to look at both fields.
  ReadResult missing = files.Read("a.rdb");
  EXPECT_TRUE(missing.status.ok);
  EXPECT_FALSE(missing.exists);

  ASSERT_TRUE(files.Replace("a.rdb", {1, 2, 3}).ok);
  ASSERT_TRUE(files.Replace("a.rdb", {4, 5}).ok);
  ReadResult read = files.Read("a.rdb");
  EXPECT_TRUE(read.status.ok);
  EXPECT_TRUE(read.exists);
  EXPECT_EQ(read.bytes, (Bytes{4, 5}));
  EXPECT_EQ(Listing(), std::vector<std::string>{"a.rdb"});
}

TEST_F(PosixFileSystemTest, CreatesMissingFilesEmptyAndLeavesOthersAlone) {
  PosixFileSystem files(dir.string());
  ASSERT_TRUE(files.CreateIfMissing("e.rdb").ok);
  EXPECT_EQ(fs::file_size(dir / "e.rdb"), 0u);
  ASSERT_TRUE(files.Replace("e.rdb", {7}).ok);
  // Creating over an existing file must not truncate it: the byte 7 has to survive.
  ASSERT_TRUE(files.CreateIfMissing("e.rdb").ok);
  EXPECT_EQ(files.Read("e.rdb").bytes, Bytes{7});

  EXPECT_TRUE(files.Remove("e.rdb").ok);
  EXPECT_FALSE(fs::exists(dir / "e.rdb"));
  EXPECT_TRUE(files.Remove("e.rdb").ok) << "a missing file is not an error";
}

TEST_F(PosixFileSystemTest, AReplacedFileKeepsItsPermissions) {
  PosixFileSystem files(dir.string());
  ASSERT_TRUE(files.Replace("p.rdb", {1}).ok);
  // Sets mode 0640 between two replaces; the second must carry it over to the new contents.
  fs::permissions(dir / "p.rdb",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(files.Replace("p.rdb", {2}).ok);
  EXPECT_EQ(fs::status(dir / "p.rdb").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PosixFileSystemTest, RefusesAnythingButAPlainFileName) {
  // Working one level down means that "../escape" would land in dir, where the listing at the end
  // would show it.
  fs::create_directory(dir / "inner");
  PosixFileSystem files((dir / "inner").string());
  // The explicit length 3 keeps the embedded null in the last name; a C string call would see just
  // "a".
  for (const std::string& name :
       {std::string(), std::string("."), std::string(".."), std::string("../escape"),
        std::string("a/b"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files.Read(name).status.ok);
    EXPECT_FALSE(files.CreateIfMissing(name).ok);
    EXPECT_FALSE(files.Replace(name, {1}).ok);
    EXPECT_FALSE(files.Remove(name).ok);
    EXPECT_FALSE(files.LockExclusive(name).status.ok);
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"inner"});
  EXPECT_TRUE(fs::is_empty(dir / "inner"));
}

TEST_F(PosixFileSystemTest, SomethingOtherThanAFileIsReportedWithoutHanging) {
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo.rdb").c_str(), 0600), 0);
  fs::create_directory(dir / "dir.rdb");
  PosixFileSystem files(dir.string());
  for (const char* name : {"fifo.rdb", "dir.rdb"}) {
    SCOPED_TRACE(name);
    ReadResult read = files.Read(name);
    EXPECT_FALSE(read.status.ok);
    EXPECT_TRUE(read.exists);
    EXPECT_FALSE(files.LockExclusive(name).status.ok);
  }
}

TEST_F(PosixFileSystemTest, AWriteFailingHalfWayLeavesTheOldFile) {
  PosixFileSystem files(dir.string());
  ASSERT_TRUE(files.Replace("h.rdb", {1, 2, 3}).ok);

  // A file size limit makes the write stop part of the way, as a full disk would.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Lowers the soft limit alone, leaving the hard limit in place so that the old value can be put
  // back.
  small.rlim_cur = 64;
  // By default SIGXFSZ kills the process; ignored, it lets the write past the limit fail with an
  // error instead. It must be set before the limit is lowered.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Of the 1000 bytes at most 64 fit. The limit holds for the whole process, so it is lifted
  // before the checks, whose own output could run into it.
  IoStatus status = files.Replace("h.rdb", Bytes(1000, 9));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  (void)std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.error, "File too large");
  EXPECT_EQ(files.Read("h.rdb").bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(Listing(), std::vector<std::string>{"h.rdb"});
}

TEST_F(PosixFileSystemTest, AMissingDirectoryFailsEveryWrite) {
  PosixFileSystem files((dir / "gone").string());
  // Only exists is checked, leaving open whether reading from a missing directory is an error.
  EXPECT_FALSE(files.Read("x.rdb").exists);
  IoStatus replaced = files.Replace("x.rdb", {1});
  EXPECT_FALSE(replaced.ok);
  EXPECT_EQ(replaced.error, "No such file or directory");
  EXPECT_FALSE(files.CreateIfMissing("x.rdb").ok);
  EXPECT_FALSE(files.LockExclusive("x.rdb").status.ok);
}

TEST_F(PosixFileSystemTest, AReadOnlyDirectoryKeepsItsFiles) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  PosixFileSystem files(dir.string());
  ASSERT_TRUE(files.Replace("r.rdb", {1, 2}).ok);
  // Without write permission on the directory no entry can be added, renamed or removed, though
  // r.rdb can still be opened. Replace failing here shows that it needs to change the directory
  // and does not just write into the old file.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

  IoStatus replaced = files.Replace("r.rdb", {3, 4});
  EXPECT_FALSE(replaced.ok);
  EXPECT_EQ(replaced.error, "Permission denied");
  EXPECT_EQ(files.Read("r.rdb").bytes, (Bytes{1, 2}));
  EXPECT_TRUE(files.CreateIfMissing("r.rdb").ok) << "it is there already";
  EXPECT_FALSE(files.CreateIfMissing("new.rdb").ok);
  EXPECT_FALSE(files.Remove("r.rdb").ok);
  // Locking an existing file must work without adding anything to the directory.
  EXPECT_TRUE(files.LockExclusive("r.rdb").status.ok);
}

TEST_F(PosixFileSystemTest, LockedUpdatesFromManyProcessesAreNeverLost) {
  // Every update replaces the file, so each waiting process finds its locked file gone from
  // the name and must lock the new one before reading.
  constexpr int kProcesses = 4;
  constexpr int kUpdates = 15;
  bool ok = InChildren(kProcesses, [&](int child) {
    PosixFileSystem files(dir.string());
    for (int i = 0; i < kUpdates; ++i) {
      // The lock has to cover the read, the append and the replace: if two children read the same
      // bytes, the later replace would drop the other's update. Nothing creates count.rdb
      // beforehand, so the first lock must also succeed on a missing name.
      LockResult lock = files.LockExclusive("count.rdb");
      if (!lock.status.ok) return false;
      ReadResult read = files.Read("count.rdb");
      if (!read.status.ok) return false;
      read.bytes.push_back(static_cast<std::uint8_t>(child));
      if (!files.Replace("count.rdb", read.bytes).ok) return false;
    }
    return true;
  });
  ASSERT_TRUE(ok);
  Bytes bytes = PosixFileSystem(dir.string()).Read("count.rdb").bytes;
  // Four children with 15 updates each must leave 60 bytes. The counts below then show that each
  // child's own 15 are among them.
  ASSERT_EQ(bytes.size(), std::size_t{kProcesses} * kUpdates);
  for (int child = 0; child < kProcesses; ++child) {
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), child), kUpdates) << child;
  }
}

TEST_F(PosixFileSystemTest, GamesEndingAtOnceAllEnterTheHallOfFame) {
  constexpr int kGames = 5;
  bool ok = InChildren(kGames, [&](int game) {
    Rig rig;
    PosixFileSystem files(dir.string());
    std::string name = "Game " + std::to_string(game);
    // Rounds 10 to 14 are all different, so the sorted order is fixed whichever child finishes
    // first.
    ShowHallOfFame(rig.console, files, 4, name, 10 + game, 2);
    // Says only that the child got this far; the table read back below is the real check.
    return true;
  });
  ASSERT_TRUE(ok);
  Bytes table = PosixFileSystem(dir.string()).Read(kHallOfFameFile).bytes;
  // Records lie back to back with nothing before or after, so game n starts at n times kLength.
  ASSERT_EQ(table.size(), kGames * fame_record::kLength);
  for (int game = 0; game < kGames; ++game) {
    const auto at = static_cast<std::ptrdiff_t>(game * fame_record::kLength);
    Bytes record(table.begin() + at, table.begin() + at + fame_record::kLength);
    EXPECT_EQ(GetInt16(record, fame_record::kRoundOffset), 10 + game) << "sorted by round";
    // Names are padded with spaces: "Game 0" has six characters, and three spaces fill the nine
    // read.
    EXPECT_EQ(GetText(record, fame_record::kNameOffset, 9), "Game " + std::to_string(game) + "   ");
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{kHallOfFameFile});
}

}  // namespace
}  // namespace vondalix::testing
