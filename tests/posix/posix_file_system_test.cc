/*
 * Runs the game's file system on real directories, including ways a disk or another process can
 * get in its way. Some tests check single operations: replacing, locking, refused names,
 * permissions and the clearing of old temporaries. Others fork children that work on one directory
 * at once, where a lock has to be held from the read to the replace. Children report by exit code
 * and by files, which the parent reads after waiting for them. Many tests compare the directory's
 * listing, so that a leftover file is noticed.
 */
#include "posix/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e/scratch_dir.h"
#include "store/display_setting.h"
#include "store/hall_of_fame.h"
#include "store/record_file.h"
#include "store/saved_game.h"
#include "support/fakes.h"

namespace vondalix::testing {
namespace {

namespace fs = std::filesystem;

// The real files, with a lock that is tried until it is no longer busy. Processes contending
// for a lock need real time to pass between tries, which the fake clock of a Rig does not give.
class PatientFileSystem final : public FileSystem {
 public:
  explicit PatientFileSystem(std::string directory) : files_(std::move(directory)) {}
  ReadResult Read(const std::string& name) override { return files_.Read(name); }
  IoStatus CreateIfMissing(const std::string& name) override {
    return files_.CreateIfMissing(name);
  }
  IoStatus Replace(const std::string& name, const Bytes& bytes) override {
    return files_.Replace(name, bytes);
  }
  IoStatus Remove(const std::string& name) override { return files_.Remove(name); }
  LockResult TryLockExclusive(const std::string& name) override {
    // Returns on any state but Busy and sets no limit on the tries, so a holder that never lets go
    // would hang the test.
    for (;;) {
      LockResult lock = files_.TryLockExclusive(name);
      if (lock.state != LockState::Busy) return lock;
      // Gives the processor to the process that holds the lock, so that it can finish.
      std::this_thread::yield();
    }
  }

 private:
  PosixFileSystem files_;
};

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // A test may have taken the write permission away; the folder is removed with it back.
  void TearDown() override { fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add); }

  // The names in the directory, temporaries included.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `body` in `count` child processes at once; true when every one returned true.
  template <typename Body>
  bool InChildren(int count, Body body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
      pid_t pid = ::fork();
      // _exit skips the destructors and exit handlers that the child copied from the parent, among
      // them those of the fixture. A failed expectation in a child does not reach the parent, so
      // the body must return false to report one.
      if (pid == 0) ::_exit(body(i) ? 0 : 1);
      children.push_back(pid);
    }
    bool allOk = true;
    // Each child is waited for even after a failure, so none is still using the directory when
    // this returns. One killed by a signal counts as failed, because WIFEXITED is then false.
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      allOk = allOk && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return allOk;
  }

  // Must stay above dir, which is initialised from it.
  e2e::ScratchDir scratch;
  fs::path dir = scratch.path();
};

TEST_F(PosixFileSystemTest, ReplacesWholeFilesAndLeavesNoTemporaryBehind) {
  PosixFileSystem files(dir.string());
  ReadResult missing = files.Read("a.rdb");
  // A missing file is an ordinary answer: the status is ok and only exists is false.
  EXPECT_TRUE(missing.status.ok);
  EXPECT_FALSE(missing.exists);

  ASSERT_TRUE(files.Replace("a.rdb", {1, 2, 3}).ok);
  // Shorter than the first content on purpose: writing over the old bytes would leave {4, 5, 3}.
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
  // The file now holds a byte, so creating it again must not empty it.
  ASSERT_TRUE(files.CreateIfMissing("e.rdb").ok);
  EXPECT_EQ(files.Read("e.rdb").bytes, Bytes{7});

  EXPECT_TRUE(files.Remove("e.rdb").ok);
  EXPECT_FALSE(fs::exists(dir / "e.rdb"));
  EXPECT_TRUE(files.Remove("e.rdb").ok) << "a missing file is not an error";
}

TEST_F(PosixFileSystemTest, AReplacedFileKeepsItsPermissions) {
  PosixFileSystem files(dir.string());
  ASSERT_TRUE(files.Replace("p.rdb", {1}).ok);
  // Set to 0640 after the first write, so the second Replace has to carry the mode over to the
  // file it puts in place.
  fs::permissions(dir / "p.rdb",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(files.Replace("p.rdb", {2}).ok);
  EXPECT_EQ(fs::status(dir / "p.rdb").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PosixFileSystemTest, RefusesAnythingButAPlainFileName) {
  fs::create_directory(dir / "inner");
  // The files live one level down, so a write to "../escape" would land in dir, where the listing
  // would show it.
  PosixFileSystem files((dir / "inner").string());
  // The length 3 keeps the NUL inside the last name; without it the string would end there and be
  // the acceptable name "a".
  for (const std::string& name :
       {std::string(), std::string("."), std::string(".."), std::string("../escape"),
        std::string("a/b"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files.Read(name).status.ok);
    EXPECT_FALSE(files.CreateIfMissing(name).ok);
    EXPECT_FALSE(files.Replace(name, {1}).ok);
    EXPECT_FALSE(files.Remove(name).ok);
    EXPECT_EQ(files.TryLockExclusive(name).state, LockState::Failed);
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{"inner"});
  EXPECT_TRUE(fs::is_empty(dir / "inner"));
}

// What stands at a name, as far as it matters: its kind, where a link points, what a file
// holds.
struct Entry {
  fs::file_type type = fs::file_type::not_found;
  std::string linkTarget;
  std::string content;
  bool operator==(const Entry&) const = default;
};

Entry EntryAt(const fs::path& path) {
  // symlink_status describes the link and not its target. For a path with nothing there it gives
  // not_found, and the other fields stay empty.
  Entry entry{fs::symlink_status(path).type(), {}, {}};
  if (entry.type == fs::file_type::symlink) entry.linkTarget = fs::read_symlink(path).string();
  // Only regular files are opened, since opening a FIFO for reading would wait for a writer.
  if (entry.type == fs::file_type::regular) {
    std::ifstream in(path, std::ios::binary);
    entry.content.assign(std::istreambuf_iterator<char>(in), {});
  }
  return entry;
}

TEST_F(PosixFileSystemTest, ARecordFileThatIsNoRegularFileIsNeverFollowedNorWritten) {
  enum class Kind { LinkToFile, DanglingLink, Folder, Fifo };
  const std::pair<Kind, const char*> kinds[] = {{Kind::LinkToFile, "symlink to a file"},
                                                {Kind::DanglingLink, "dangling symlink"},
                                                {Kind::Folder, "folder"},
                                                {Kind::Fifo, "FIFO"}};
  const std::string names[] = {kDisplaySettingFile, kSavedGameFile, kHallOfFameFile};
  for (const auto& [kind, label] : kinds) {
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(label) + ", " + name);
      // Every pair of kind and name starts from an empty directory, so one round's link or folder
      // cannot disturb the next.
      fs::remove_all(dir);
      fs::create_directory(dir);
      const fs::path path = dir / name;
      switch (kind) {
        case Kind::LinkToFile:
          std::ofstream(dir / "target") << "secret";
          // A relative target is resolved from the link's own folder, so this one leads to dir /
          // "target".
          fs::create_symlink("target", path);
          break;
        case Kind::DanglingLink:
          // A write that followed this link would create "nowhere", and the listing would change.
          fs::create_symlink("nowhere", path);
          break;
        case Kind::Folder:
          fs::create_directory(path);
          break;
        case Kind::Fifo:
          ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
          break;
      }
      const Entry before = EntryAt(path);
      // Where no target was made this is a not_found entry, so the comparison at the end also
      // shows that none has appeared.
      const Entry targetBefore = EntryAt(dir / "target");
      const std::vector<std::string> listing = Listing();

      PosixFileSystem files(dir.string());
      const std::string notRegular = name + " is not a regular file";
      ReadResult read = files.Read(name);
      // The name is taken although reading fails, which sets this apart from a missing file, where
      // exists is false and the status is ok.
      EXPECT_TRUE(read.exists);
      EXPECT_EQ(read.status.error, notRegular);
      EXPECT_TRUE(files.CreateIfMissing(name).ok) << "something is there";
      EXPECT_EQ(files.Replace(name, {1, 2}).error, notRegular);
      LockResult lock = files.TryLockExclusive(name);
      EXPECT_EQ(lock.state, LockState::Failed);
      EXPECT_EQ(lock.status.error, notRegular);

      // What the game does with each file.
      Rig rig;
      if (name == kDisplaySettingFile) {
        // The answer is queued before the call, because the load asks its question and reads the
        // key within it.
        rig.keys.Type("y");
        EXPECT_EQ(LoadHighlightColour(rig.console, files), 4) << "asked as for an empty file";
      } else if (name == kSavedGameFile) {
        GameSession session;
        session.playerCount = 2;
        EXPECT_EQ(SaveGame(files, session).status.error, notRegular);
        rig.keys.Type("x");
        EXPECT_EQ(ContinueSavedGame(rig.console, files, 4, session), ContinueOutcome::Unreadable);
      } else {
        // The new name is still shown in the table when the file cannot be written, and the reason
        // is given below it.
        ShowHallOfFame(rig.console, files, 4, "Ann", 6, 3);
        EXPECT_EQ(TrimTrailingBlanks(rig.Text(5, 1, 9)), "Ann");
        EXPECT_EQ(TrimTrailingBlanks(rig.Text(11)),
                  "Hall of Fame not saved: " + notRegular + "; it is left alone");
      }

      EXPECT_EQ(EntryAt(path), before);
      EXPECT_EQ(EntryAt(dir / "target"), targetBefore);
      EXPECT_EQ(Listing(), listing) << "nothing created, nothing left behind";
    }
  }
}

TEST_F(PosixFileSystemTest, ALockHeldElsewhereIsBusyUntilReleased) {
  // flock locks belong to open files, so a second try in this process meets the first lock.
  PosixFileSystem files(dir.string());
  LockResult held = files.TryLockExclusive("l.rdb");
  ASSERT_EQ(held.state, LockState::Locked);
  LockResult busy = files.TryLockExclusive("l.rdb");
  EXPECT_EQ(busy.state, LockState::Busy);
  // Without a lock there is nothing to release, so a Busy result leaves the holder's lock
  // untouched.
  EXPECT_EQ(busy.lock, nullptr);
  // Destroying the lock object is what releases the lock.
  held.lock.reset();
  EXPECT_EQ(files.TryLockExclusive("l.rdb").state, LockState::Locked);
}

TEST_F(PosixFileSystemTest, OnlyStaleTemporariesOfTheGamesOwnFilesAreRemoved) {
  long pidMax = 0;
  // Comes from Linux's /proc. If it cannot be read the value is 0, and the next line ends the
  // test.
  std::ifstream("/proc/sys/kernel/pid_max") >> pidMax;
  ASSERT_GT(pidMax, 0);
  const std::string gone = std::to_string(pidMax + 1);  // no process can have it
  const std::string alive = std::to_string(::getpid());
  enum class Make { File, Folder, Link };
  struct Case {
    std::string name;
    int ageSeconds;
    bool removed;
    Make make = Make::File;
  };
  // A removed name has a dot, one of the known names, ".tmp.", the pid of a process that is gone
  // and a serial, and belongs to a regular file. The rows put the age limit between 30 and 120
  // seconds. Most of the rows that stay break one of these rules, and 4294967295 is the largest
  // serial that fits 32 unsigned bits.
  const Case cases[] = {
      {".kwcolor.rdb.tmp." + gone + ".0", 120, true},
      {".display.rdb.tmp." + gone + ".17", 120, true},
      {".kwfame.rdb.tmp." + gone + ".4294967295", 3600, true},
      {".vondalix-probe.tmp." + gone + ".3", 120, true},  // the folder check's
      {".vondalix-probe.tmp." + gone + ".4", 30, false},
      {".vondalix-probe." + gone, 120, false},          // not as the game writes it
      {".kwfame.rdb.tmp." + gone + ".1", 30, false},    // too young
      {".kwfame.rdb.tmp." + alive + ".0", 120, false},  // its process lives
      {".kwfame.rdb.tmp.1.0", 120, false},              // init: alive, or EPERM
      {".other.rdb.tmp." + gone + ".0", 120, false},    // not one of the game's files
      {"kwfame.rdb.tmp." + gone + ".0", 120, false},    // no leading dot
      {".kwfame.rdb.tmpx" + gone + ".0", 120, false},
      {".kwfame.rdb.tmp.0.0", 120, false},  // pid 0 names a process group
      {".kwfame.rdb.tmp.-1.0", 120, false},
      {".kwfame.rdb.tmp.+5.0", 120, false},
      {".kwfame.rdb.tmp.0" + gone + ".0", 120, false},  // not as the game writes it
      {".kwfame.rdb.tmp.99999999999.0", 120, false},    // beyond any pid
      {".kwfame.rdb.tmp." + gone, 120, false},          // no serial
      {".kwfame.rdb.tmp." + gone + ".", 120, false},
      {".kwfame.rdb.tmp." + gone + ".1x", 120, false},
      {".kwfame.rdb.tmp." + gone + ".0.bak", 120, false},
      {".kwfame.rdb.tmp." + gone + ".5", 120, false, Make::Folder},
      {".kwfame.rdb.tmp." + gone + ".6", 120, false, Make::Link},
      {"kwfame.rdb", 120, false},
  };
  // Taken once, so that all ages count from the same moment.
  const auto now = std::chrono::system_clock::now();
  for (const Case& c : cases) {
    const fs::path path = dir / c.name;
    if (c.make == Make::Folder) fs::create_directory(path);
    if (c.make == Make::Link) fs::create_symlink("kwfame.rdb", path);
    if (c.make == Make::File) std::ofstream(path) << "x";
    const auto then = std::chrono::duration_cast<std::chrono::nanoseconds>(
        (now - std::chrono::seconds(c.ageSeconds)).time_since_epoch());
    struct timespec times[2];
    // A timespec wants whole seconds and the rest apart: 5'250'000'000 ns become 5 s and
    // 250'000'000 ns. Both the access and the modification time are set.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(then.count() / 1'000'000'000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(then.count() % 1'000'000'000);
    // Without AT_SYMLINK_NOFOLLOW the link's row would fail, since its target kwfame.rdb is made
    // only by the last row.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << c.name;
  }

  PosixFileSystem(dir.string()).RemoveStaleTemporaries();
  for (const Case& c : cases) {
    // Asks about the entry itself, so the link's row does not depend on its target.
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
  }
}

TEST_F(PosixFileSystemTest, AWriteFailingHalfWayLeavesTheOldFile) {
  PosixFileSystem files(dir.string());
  ASSERT_TRUE(files.Replace("h.rdb", {1, 2, 3}).ok);

  // A file size limit makes the write stop part of the way, as a full disk would.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 64;
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
  // Replace can report, so this must come before the limit.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Parentheses make 1000 bytes of value 9, far beyond the 64 allowed. The limit is lifted right
  // after this call and before the checks, whose own output may go to a file.
  IoStatus status = files.Replace("h.rdb", Bytes(1000, 9));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  (void)std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.error, "File too large");
  EXPECT_EQ(files.Read("h.rdb").bytes, (Bytes{1, 2, 3}));
  // The partly written temporary must be gone as well.
  EXPECT_EQ(Listing(), std::vector<std::string>{"h.rdb"});
}

TEST_F(PosixFileSystemTest, AMissingDirectoryFailsEveryWrite) {
  PosixFileSystem files((dir / "gone").string());
  EXPECT_FALSE(files.Read("x.rdb").exists);
  IoStatus replaced = files.Replace("x.rdb", {1});
  EXPECT_FALSE(replaced.ok);
  EXPECT_EQ(replaced.error, "No such file or directory");
  EXPECT_FALSE(files.CreateIfMissing("x.rdb").ok);
  // Failed and not Busy, so a caller that retries while the lock is busy does not wait for a
  // folder that is missing.
  EXPECT_EQ(files.TryLockExclusive("x.rdb").state, LockState::Failed);
}

TEST_F(PosixFileSystemTest, AReadOnlyDirectoryKeepsItsFiles) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  PosixFileSystem files(dir.string());
  ASSERT_TRUE(files.Replace("r.rdb", {1, 2}).ok);
  // Without write permission on the directory, names can be looked up but not added, renamed or
  // removed. The files in it keep their own permissions.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

  IoStatus replaced = files.Replace("r.rdb", {3, 4});
  EXPECT_FALSE(replaced.ok);
  EXPECT_EQ(replaced.error, "Permission denied");
  EXPECT_EQ(files.Read("r.rdb").bytes, (Bytes{1, 2}));
  EXPECT_TRUE(files.CreateIfMissing("r.rdb").ok) << "it is there already";
  EXPECT_FALSE(files.CreateIfMissing("new.rdb").ok);
  EXPECT_FALSE(files.Remove("r.rdb").ok);
  // The file is there and can be opened, so locking it needs no change to the directory.
  EXPECT_EQ(files.TryLockExclusive("r.rdb").state, LockState::Locked);
}

TEST_F(PosixFileSystemTest, LockedUpdatesFromManyProcessesAreNeverLost) {
  // Every update replaces the file, so each waiting process finds its locked file gone from
  // the name and must lock the new one before reading.
  constexpr int kProcesses = 4;
  constexpr int kUpdates = 15;
  bool ok = InChildren(kProcesses, [&](int child) {
    PatientFileSystem files(dir.string());
    for (int i = 0; i < kUpdates; ++i) {
      // Held to the end of the loop body, so it covers both the read and the replace. With the
      // read before the lock, two children could start from the same bytes and one of the added
      // bytes would be lost.
      LockResult lock = files.TryLockExclusive("count.rdb");
      if (lock.state != LockState::Locked) return false;
      ReadResult read = files.Read("count.rdb");
      if (!read.status.ok) return false;
      read.bytes.push_back(static_cast<std::uint8_t>(child));
      if (!files.Replace("count.rdb", read.bytes).ok) return false;
    }
    return true;
  });
  ASSERT_TRUE(ok);
  Bytes bytes = PosixFileSystem(dir.string()).Read("count.rdb").bytes;
  // 4 processes with 15 updates each make 60 bytes, and a lost update would leave fewer.
  ASSERT_EQ(bytes.size(), std::size_t{kProcesses} * kUpdates);
  for (int child = 0; child < kProcesses; ++child) {
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), child), kUpdates) << child;
  }
}

TEST_F(PosixFileSystemTest, GamesEndingAtOnceAllEnterTheHallOfFame) {
  constexpr int kGames = 5;
  bool ok = InChildren(kGames, [&](int game) {
    Rig rig;
    PatientFileSystem files(dir.string());
    std::string name = "Game " + std::to_string(game);
    ShowHallOfFame(rig.console, files, 4, name, 10 + game, 2);
    // The child judges nothing itself; the parent finds a missing entry in the file.
    return true;
  });
  ASSERT_TRUE(ok);
  Bytes table = PosixFileSystem(dir.string()).Read(kHallOfFameFile).bytes;
  ASSERT_EQ(table.size(), kGames * fame_record::kLength);
  for (int game = 0; game < kGames; ++game) {
    // The record of game 2 starts at twice the record length. The cast gives the signed type that
    // iterators are moved by.
    const auto at = static_cast<std::ptrdiff_t>(game * fame_record::kLength);
    Bytes record(table.begin() + at, table.begin() + at + fame_record::kLength);
    // The lowest round comes first, whichever child finished first: game 0 with round 10, then
    // game 1 with 11.
    EXPECT_EQ(GetInt16(record, fame_record::kRoundOffset), 10 + game) << "sorted by round";
    // Names are padded with blanks: "Game 0" has 6 characters, and three blanks fill the 9 that
    // are read.
    EXPECT_EQ(GetText(record, fame_record::kNameOffset, 9), "Game " + std::to_string(game) + "   ");
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{kHallOfFameFile});
}

// The saved game of two seats named after `game`.
GameSession TwoSeatGame(const std::string& first) {
  GameSession session;
  session.round = 3;
  session.bank = 20;
  session.ante = 2;
  session.playerCount = 2;
  // Seats are numbered from 1, and playerCount must match the seats filled here.
  session.Seat(1) = {first, 20};
  session.Seat(2) = {"Bob", 20};
  return session;
}

TEST_F(PosixFileSystemTest, TwoGamesPressingCAtOnceContinueTheSaveOnce) {
  // Whether the two children really meet depends on timing, so the race is run several times.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(PosixFileSystem(dir.string())
                    .Replace(kSavedGameFile, EncodeSavedGame(TwoSeatGame("Ann")))
                    .ok);
    bool ok = InChildren(2, [&](int game) {
      Rig rig;
      PatientFileSystem files(dir.string());
      GameSession loaded;
      // Continuing uses up the save, so the child that comes second must find none. A child's
      // variables are not seen by the parent, so the winner leaves an empty file with its number
      // instead.
      if (ContinueSavedGame(rig.console, files, 4, loaded) == ContinueOutcome::Loaded)
        return files.Replace("loaded-" + std::to_string(game), {}).ok;
      return true;
    });
    ASSERT_TRUE(ok);
    std::vector<std::string> loaded;
    for (const std::string& name : Listing())
      if (name.starts_with("loaded-")) loaded.push_back(name);
    EXPECT_EQ(loaded.size(), 1u) << "one game continues it, the other finds none";
    // The markers are cleared so that the next round counts only its own.
    for (const std::string& name : loaded) fs::remove(dir / name);
  }
}

TEST_F(PosixFileSystemTest, OfTwoGamesSavingAtOnceTheOneThatReplacedTheOtherSaysSo) {
  bool ok = InChildren(2, [&](int game) {
    Rig rig;
    // Each child has its own copy of the keys and answers yes to the offer to save.
    rig.keys.Type("y");
    PatientFileSystem files(dir.string());
    // Neither game found a saved game when it began.
    const std::optional<std::string> note =
        OfferSaveOnQuit(rig.console, files, 4, TwoSeatGame(game == 0 ? "Ann" : "Cy"), {});
    // The note comes back only from the game that replaced a save, and it is passed to the parent
    // as the bytes of a file.
    if (note)
      return files.Replace("note-" + std::to_string(game), Bytes(note->begin(), note->end())).ok;
    return true;
  });
  ASSERT_TRUE(ok);
  PosixFileSystem files(dir.string());
  GameSession kept;
  ASSERT_TRUE(DecodeSavedGame(files.Read(kSavedGameFile).bytes, kept));
  // If "Ann" is kept, game 0 saved last and replaced is 1. The note is then in note-0 and names
  // "Cy and Bob", the players of the save that is gone.
  const int replaced = kept.Seat(1).name == "Ann" ? 1 : 0;  // the other game's save was replaced
  const ReadResult note = files.Read("note-" + std::to_string(1 - replaced));
  ASSERT_TRUE(note.exists) << "the later save says so";
  EXPECT_EQ(std::string(note.bytes.begin(), note.bytes.end()),
            ReplacedSaveNote(replaced == 1 ? "Cy and Bob" : "Ann and Bob"));
  // The game that saved first replaced nothing, so it left no note.
  EXPECT_FALSE(files.Read("note-" + std::to_string(replaced)).exists);
}

TEST_F(PosixFileSystemTest, APrivateFolderHoldsFilesForTheUserAlone) {
  const auto mode = [this](const char* name) {
    return fs::status(dir / name).permissions() & fs::perms::all;
  };
  PosixFileSystem shared(dir.string());
  ASSERT_TRUE(shared.Replace("old.rdb", {1}).ok);
  // Makes the old file 0644, readable by everyone, before the private file system meets it.
  fs::permissions(dir / "old.rdb", fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_read);

  PosixFileSystem files(dir.string(), FileAccess::kPrivate);
  ASSERT_TRUE(files.CreateIfMissing("made.rdb").ok);
  ASSERT_TRUE(files.Replace("new.rdb", {2}).ok);
  // Unlike the shared access, the private one does not carry the old mode over: 0644 becomes 0600.
  ASSERT_TRUE(files.Replace("old.rdb", {3}).ok);
  // Locking a name that is not there creates the file, so its mode is checked too.
  ASSERT_EQ(files.TryLockExclusive("locked.rdb").state, LockState::Locked);
  const fs::perms userAlone = fs::perms::owner_read | fs::perms::owner_write;
  for (const char* name : {"made.rdb", "new.rdb", "old.rdb", "locked.rdb"}) {
    EXPECT_EQ(mode(name), userAlone) << name;
  }
}

}  // namespace
}  // namespace vondalix::testing

namespace vondalix {
namespace {

// Where a file is, as a message names it: an absolute path, however the folder was given.
TEST(PosixFileSystemPlaceTest, NamesTheFileByItsAbsolutePath) {
  e2e::ScratchDir dir;
  // Relative folders are resolved against the directory the test was started in, whatever that is.
  const std::filesystem::path here = std::filesystem::current_path();
  struct Case {
    std::string folder;
    std::string place;
  };
  // The second row shows that "/./" leaves no trace in the place, and "games" shows that the
  // folder need not exist to be named.
  const Case cases[] = {
      {dir.path().string(), (dir.path() / "display.rdb").string()},
      {dir.path().string() + "/./", (dir.path() / "display.rdb").string()},
      {"games", (here / "games" / "display.rdb").string()},
      {".", (here / "display.rdb").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(PosixFileSystem(c.folder).PlaceOf("display.rdb"), c.place);
  }
}

}  // namespace
}  // namespace vondalix
