/*
 * Checks how a won game enters the five-place Hall of Fame: where it lands, what the file then
 * holds and what the screen shows. A test lays the file down as records, makes the call on a rig
 * of fakes and reads the result back from the fake file system, the console's cells or both.
 * Tables of cases build a fresh rig per case, because failure flags, the clock and the counts of
 * replacements live in the fakes and would carry over. The later tests change the file or hand in
 * pending results around the wait for the lock, which pins down the order of lock, read and write.
 */
#include "store/hall_of_fame.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "support/fakes.h"

namespace vondalix::testing {
namespace {

// The defaulted equality takes in all three fields, so comparing two vectors of entries checks
// content and order at once.
struct Entry {
  std::string name;
  int round;
  int players;
  bool operator==(const Entry&) const = default;
};

// gtest finds this through the namespace of Entry; without it a failed comparison would print the
// struct as raw bytes. {"Ann", 6, 3} prints as Ann (6, 3).
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.name << " (" << e.round << ", " << e.players << ")";
}

// Joins the records in the order given, without sorting or limiting them, so a test can lay down
// seven entries or an order of its own. Each entry takes 13 bytes, so five make 65.
Bytes Table(const std::vector<Entry>& entries) {
  Bytes bytes;
  for (const Entry& e : entries) {
    Bytes record = EncodeFameRecord(e.name, e.round, e.players);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

// The whole records of a file, names without their trailing blanks.
std::vector<Entry> Entries(const Bytes& file) {
  std::vector<Entry> entries;
  // The bound asks for room for a whole record, so a partial one at the end is left out: in a file
  // of 30 bytes the records at 0 and 13 are read, and 26 + 13 = 39 ends the loop. An empty file
  // gives an empty vector.
  for (std::size_t at = 0; at + fame_record::kLength <= file.size(); at += fame_record::kLength) {
    const auto first = file.begin() + static_cast<std::ptrdiff_t>(at);
    Bytes record(first, first + fame_record::kLength);
    entries.push_back({TrimTrailingBlanks(GetText(record, fame_record::kNameOffset, 9)),
                       GetInt16(record, fame_record::kRoundOffset),
                       GetInt16(record, fame_record::kPlayerCountOffset)});
  }
  return entries;
}

class HallOfFameTest : public ::testing::Test {
 protected:
  // Leaves out the last argument, the pending results; the tests that need those call
  // ShowHallOfFame themselves.
  void Show(std::string_view name, int round, int players) {
    ShowHallOfFame(rig.console, rig.files, kHighlight, name, round, players);
  }
  // A reference into the fake file system: assigning to it lays the file down before a call, and
  // reading it afterwards gives what the call wrote.
  Bytes& FameFile() { return rig.files.files[kHallOfFameFile]; }
  // The table as shown on rows 5 to 9.
  std::vector<Entry> Shown() const { return ShownOn(rig); }
  static std::vector<Entry> Shown(const Rig& rig) { return ShownOn(rig); }
  static std::vector<Entry> ShownOn(const Rig& rig) {
    std::vector<Entry> shown;
    // The first row whose nine name columns are blank ends the table, so fewer than five entries
    // come back as they are. std::stoi skips the blank before a number and stops at the one after
    // it, but throws where a row has a name and no number.
    for (int row = 5; row <= 9 && rig.Text(row, 1, 9) != std::string(9, ' '); ++row) {
      shown.push_back({TrimTrailingBlanks(rig.Text(row, 1, 9)), std::stoi(rig.Text(row, 12, 19)),
                       std::stoi(rig.Text(row, 22, 30))});
    }
    return shown;
  }

  static constexpr std::int16_t kHighlight = 27;
  Rig rig;
};

// Each number stands low byte first, so round 6 is 06 00 and three players are 03 00. The name
// starts at offset 4 and is filled with blanks to nine bytes, which makes 4 + 9 = 13 bytes in all.
TEST_F(HallOfFameTest, TheFirstGameWonCreatesTheFileWithOneRecord) {
  Show("Ann", 6, 3);
  EXPECT_EQ(FameFile(),
            (Bytes{0x06, 0x00, 0x03, 0x00, 0x41, 0x6E, 0x6E, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}));
  EXPECT_EQ(Shown(), (std::vector<Entry>{{"Ann", 6, 3}}));
}

TEST_F(HallOfFameTest, TheTableStandsAtItsRowsColumnsAndColours) {
  FameFile() = Table({{"Bob", 5, 2}});
  rig.console.MoveCursor(20, 30);
  rig.console.PutText("GAME OVER.");
  Show("Ann", 8, 3);

  EXPECT_EQ(rig.Text(20), std::string(80, ' ')) << "the screen is cleared first";
  EXPECT_EQ(rig.Text(1, 10, 21), "HALL OF FAME");
  EXPECT_EQ(rig.At(1, 10).fg, kHighlight & 31);
  EXPECT_EQ(rig.Text(3), "Player     Round   # of Players" + std::string(49, ' '));
  EXPECT_EQ(rig.At(3, 1).fg, 15);
  EXPECT_EQ(rig.At(3, 20).fg, 15);
  // Numbers with a blank before and after: the 8 stands in column 13.
  EXPECT_EQ(rig.Text(5, 1, 24), "Bob" + std::string(8, ' ') + " 5 " + std::string(7, ' ') + " 2 ");
  // Name and blanks take columns 1 to 11, the round with its two blanks 12 to 14, and after seven
  // more blanks the players stand in 22 to 24, with the digit in 23. Shown() relies on these same
  // columns.
  EXPECT_EQ(rig.Text(6, 1, 24), "Ann" + std::string(8, ' ') + " 8 " + std::string(7, ' ') + " 3 ");
  EXPECT_EQ(rig.At(6, 1).fg, 3);
  EXPECT_EQ(rig.At(6, 13).fg, 3);
  EXPECT_EQ(rig.Text(7), std::string(80, ' '));
}

TEST_F(HallOfFameTest, AFullTableTakesOnlyABetterResult) {
  struct Case {
    const char* label;
    std::vector<Entry> before;
    Entry result;
    std::vector<Entry> after;
  };
  // The first table ends at round 12, which nine rounds beat. The second ends at nine rounds with
  // three players, so there a result of nine rounds is decided by its players. F with 9 rounds and
  // 4 players beats E's 9 and 3 but only equals D, so E drops out and F lands behind D.
  const std::vector<Entry> ending12 = {
      {"A", 5, 3}, {"B", 7, 2}, {"C", 8, 4}, {"D", 10, 2}, {"E", 12, 2}};
  const std::vector<Entry> ending9 = {
      {"A", 5, 3}, {"B", 7, 2}, {"C", 8, 4}, {"D", 9, 4}, {"E", 9, 3}};
  const Case cases[] = {
      {"fewer rounds moves up",
       ending12,
       {"F", 9, 3},
       {{"A", 5, 3}, {"B", 7, 2}, {"C", 8, 4}, {"F", 9, 3}, {"D", 10, 2}}},
      {"a tie in both fields stays out", ending9, {"F", 9, 3}, ending9},
      {"more rounds stays out", ending9, {"F", 10, 6}, ending9},
      {"as many rounds and more players",
       ending9,
       {"F", 9, 4},
       {{"A", 5, 3}, {"B", 7, 2}, {"C", 8, 4}, {"D", 9, 4}, {"F", 9, 4}}},
      {"as many rounds and fewer players", ending9, {"F", 9, 2}, ending9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files[kHallOfFameFile] = Table(c.before);
    ShowHallOfFame(fresh.console, fresh.files, kHighlight, c.result.name, c.result.round,
                   c.result.players);
    EXPECT_EQ(Entries(fresh.files.files[kHallOfFameFile]), c.after);
  }
}

TEST_F(HallOfFameTest, SortingOrdersByRoundThenByMorePlayers) {
  rig.files.files["f"] = Table({{"A", 5, 3}, {"B", 7, 2}, {"C", 9, 4}, {"D", 9, 2}, {"E", 9, 3}});
  // The sort works on an open record file, so Open has to come before it, and Flush after it, for
  // the new order to be in the bytes compared below. C, D and E all have 9 rounds, with 4, 2 and 3
  // players, and come out as C, E, D.
  RecordFile file(rig.files, "f", fame_record::kLength);
  ASSERT_TRUE(file.Open().ok);
  SortHallOfFame(file);
  ASSERT_TRUE(file.Flush().ok);
  EXPECT_EQ(Entries(rig.files.files["f"]),
            (std::vector<Entry>{{"A", 5, 3}, {"B", 7, 2}, {"C", 9, 4}, {"E", 9, 3}, {"D", 9, 2}}));
}

// A run of exactly two equal rounds is a run too: the game with more players goes first.
TEST_F(HallOfFameTest, ARunOfTwoEqualRoundsGoesByMorePlayers) {
  struct Case {
    const char* label;
    std::vector<Entry> before;
    Entry result;
    std::vector<Entry> after;
  };
  // The run of equal rounds is first the whole table, then its first two records, then two in the
  // middle, so a run is bounded both by an edge of the table and by a neighbour of another round.
  // In the first case B has 6 rounds like A, but 3 players to A's 2, and goes ahead.
  const Case cases[] = {
      {"the whole table", {{"A", 6, 2}}, {"B", 6, 3}, {{"B", 6, 3}, {"A", 6, 2}}},
      {"at the start",
       {{"A", 4, 2}, {"C", 8, 3}},
       {"B", 4, 5},
       {{"B", 4, 5}, {"A", 4, 2}, {"C", 8, 3}}},
      {"in the middle",
       {{"A", 4, 2}, {"B", 6, 2}, {"D", 8, 3}},
       {"C", 6, 5},
       {{"A", 4, 2}, {"C", 6, 5}, {"B", 6, 2}, {"D", 8, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files[kHallOfFameFile] = Table(c.before);
    ShowHallOfFame(fresh.console, fresh.files, kHighlight, c.result.name, c.result.round,
                   c.result.players);
    EXPECT_EQ(Entries(fresh.files.files[kHallOfFameFile]), c.after);
    EXPECT_EQ(Shown(fresh), c.after);
  }
}

// E enters fifth, giving rounds 5, 6, 7, 7, 6. The first gap is 5 / 2 = 2, so C in third place is
// compared with E in fifth and the two change places, which carries C behind D. The pass with gap
// 1 then finds 5, 6, 6, 7, 7 in order. With equal players too, nothing puts C back before D, so a
// stable sort in its place would fail here.
TEST_F(HallOfFameTest, TheHalvingGapSortCanSwapEqualGames) {
  FameFile() = Table({{"A", 5, 2}, {"B", 6, 2}, {"C", 7, 2}, {"D", 7, 2}});
  Show("E", 6, 2);
  const std::vector<Entry> expected = {
      {"A", 5, 2}, {"B", 6, 2}, {"E", 6, 2}, {"D", 7, 2}, {"C", 7, 2}};
  EXPECT_EQ(Entries(FameFile()), expected);
  EXPECT_EQ(Shown(), expected);
}

// The two numbers are the start, counted from 0, and the length of the range. With 1 and 4 the
// keys 4, 1, 3, 2 become 4, 3, 2, 1, while the 9 before them and the 0 after them stay. Tags make
// the same moves as their keys: c belongs to key 1 and ends up in place 4.
TEST_F(HallOfFameTest, SortWithTagSortsOnlyItsRangeAndCarriesTheCompanions) {
  std::vector<std::int16_t> keys = {9, 4, 1, 3, 2, 0};
  std::vector<char> tags = {'a', 'b', 'c', 'd', 'e', 'f'};
  SortWithTag(std::span(keys), std::span(tags), 1, 4, SortOrder::Descending);
  EXPECT_EQ(keys, (std::vector<std::int16_t>{9, 4, 3, 2, 1, 0}));
  EXPECT_EQ(tags, (std::vector<char>{'a', 'b', 'd', 'e', 'c', 'f'}));
  SortWithTag(std::span(keys), std::span(tags), 0, 6, SortOrder::Ascending);
  EXPECT_EQ(keys, (std::vector<std::int16_t>{0, 1, 2, 3, 4, 9}));
  EXPECT_EQ(tags, (std::vector<char>{'f', 'c', 'e', 'd', 'b', 'a'}));
}

TEST_F(HallOfFameTest, AGameDrNoWonEntersUnderItsName) {
  FameFile() = Table({{"Ann", 4, 3}});
  Show("Dr. No", 8, 2);
  EXPECT_EQ(Entries(FameFile()), (std::vector<Entry>{{"Ann", 4, 3}, {"Dr. No", 8, 2}}));
  // The second record starts at byte 13 and its name at offset 4 within it, so the six characters
  // of the name are followed by three blanks.
  EXPECT_EQ(GetText(Bytes(FameFile().begin() + 13, FameFile().end()), 4, 9), "Dr. No   ");
}

// The first five records alone count as the table. X and Y, with rounds 1 and 2, would lead it if
// they were read, but they stay behind it as plain bytes. F with 9 rounds pushes out E with 12 and
// goes between C and D.
TEST_F(HallOfFameTest, DamagedFilesKeepWhatIsBeyondTheTable) {
  const Bytes five = Table({{"A", 5, 3}, {"B", 7, 2}, {"C", 8, 4}, {"D", 10, 2}, {"E", 12, 2}});
  const Bytes extra = Table({{"X", 1, 6}, {"Y", 2, 6}});
  Bytes sevenRecords = five;
  sevenRecords.insert(sevenRecords.end(), extra.begin(), extra.end());
  Bytes seventyBytes = five;
  seventyBytes.insert(seventyBytes.end(), {1, 2, 3, 4, 5});
  // Two whole records and four bytes of a third make 26 + 4 = 30 bytes. The new result takes the
  // place of the fragment from byte 26 on, so the file ends at 39 and has no tail.
  const Bytes twoAndAHalf = [] {
    Bytes bytes = Table({{"A", 5, 3}, {"B", 7, 2}});
    bytes.insert(bytes.end(), {0x01, 0x00, 0x06, 0x00});
    return bytes;
  }();
  const std::vector<Entry> fiveAfter = {
      {"A", 5, 3}, {"B", 7, 2}, {"C", 8, 4}, {"F", 9, 3}, {"D", 10, 2}};

  struct Case {
    const char* label;
    Bytes file;
    std::vector<Entry> shown;
    Bytes tail;  // the bytes after the table, afterwards
  };
  const Case cases[] = {
      {"7 records", sevenRecords, fiveAfter, extra},
      {"70 bytes", seventyBytes, fiveAfter, {1, 2, 3, 4, 5}},
      {"a partial third record", twoAndAHalf, {{"A", 5, 3}, {"B", 7, 2}, {"F", 9, 3}}, {}},
      {"3 bytes", {0x01, 0x00, 0x06}, {{"F", 9, 3}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files[kHallOfFameFile] = c.file;
    ShowHallOfFame(fresh.console, fresh.files, kHighlight, "F", 9, 3);
    const Bytes& after = fresh.files.files[kHallOfFameFile];
    std::size_t table = c.shown.size() * fame_record::kLength;
    // Has to stop the test, since the iterators below would otherwise run past the end of a
    // shorter file.
    ASSERT_GE(after.size(), table);
    EXPECT_EQ(Entries(Bytes(after.begin(), after.begin() + table)), c.shown);
    EXPECT_EQ(Bytes(after.begin() + table, after.end()), c.tail);
    EXPECT_EQ(fresh.Text(10), std::string(80, ' ')) << "at most five rows";
  }
}

TEST_F(HallOfFameTest, NamesFromTheFileReachTheScreenOnlyAsCells) {
  Bytes file = Table({{"ABC", 5, 3}});
  // Bytes 4 and 5 are the first two of the name. A terminal acts on 0x1B, the escape character,
  // and on 0x07, the bell; here each must fill one cell, so that C still stands in column 3 and
  // the next row keeps its place.
  file[4] = 0x1B;
  file[5] = 0x07;
  FameFile() = file;
  Show("Ann", 6, 2);
  EXPECT_EQ(rig.At(5, 1).ch, 0x1B);
  EXPECT_EQ(rig.At(5, 2).ch, 0x07);
  EXPECT_EQ(rig.At(5, 3).ch, 'C');
  EXPECT_EQ(rig.Text(6, 1, 3), "Ann") << "the row below is untouched by them";
}

TEST_F(HallOfFameTest, WhenTheFileCannotBeUsedTheTableShowsThisGameAndRow11SaysWhy) {
  const Bytes existing = Table({{"Bob", 5, 2}});
  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas capture nothing. It is called after
    // the file was laid down, so the fault meets a file that is already there.
    void (*breakIt)(MemoryFileSystem&);
    bool present;
    std::vector<Entry> shown;
    std::string notice;  // row 11, columns 1 to 79
  };
  // Where the file can be read but not written, the table on screen still joins Bob and Ann; where
  // it cannot be read, Ann stands alone. The fixed start of the notice has 24 characters, which
  // leaves 79 - 24 = 55 of the long reason's 100 and keeps column 80 blank.
  const Case cases[] = {
      {"written", [](MemoryFileSystem&) {}, true, {{"Bob", 5, 2}, {"Ann", 6, 3}}, ""},
      {"read-only, no file",
       [](MemoryFileSystem& f) { f.failWrites = true; },
       false,
       {{"Ann", 6, 3}},
       "Hall of Fame not saved: Permission denied"},
      {"read-only",
       [](MemoryFileSystem& f) { f.failWrites = true; },
       true,
       {{"Bob", 5, 2}, {"Ann", 6, 3}},
       "Hall of Fame not saved: Permission denied"},
      {"disk full",
       [](MemoryFileSystem& f) { f.replaceError = "No space left on device"; },
       true,
       {{"Bob", 5, 2}, {"Ann", 6, 3}},
       "Hall of Fame not saved: No space left on device"},
      {"a long reason",
       [](MemoryFileSystem& f) { f.replaceError = std::string(100, 'e'); },
       true,
       {{"Bob", 5, 2}, {"Ann", 6, 3}},
       "Hall of Fame not saved: " + std::string(79 - 24, 'e')},
      {"unreadable",
       [](MemoryFileSystem& f) { f.unreadable.insert(kHallOfFameFile); },
       true,
       {{"Ann", 6, 3}},
       "Hall of Fame not saved: Input/output error; it is left alone"},
      {"not a regular file",
       [](MemoryFileSystem& f) { f.notRegular.insert(kHallOfFameFile); },
       false,
       {{"Ann", 6, 3}},
       "Hall of Fame not saved: kwfame.rdb is not a regular file; it is left alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    if (c.present) fresh.files.files[kHallOfFameFile] = existing;
    c.breakIt(fresh.files);
    ShowHallOfFame(fresh.console, fresh.files, kHighlight, "Ann", 6, 3);
    EXPECT_EQ(fresh.Text(1, 10, 21), "HALL OF FAME");
    for (std::size_t k = 0; k < c.shown.size(); ++k) {
      int row = 5 + static_cast<int>(k);
      EXPECT_EQ(TrimTrailingBlanks(fresh.Text(row, 1, 9)), c.shown[k].name);
      EXPECT_EQ(std::stoi(fresh.Text(row, 12, 19)), c.shown[k].round);
    }
    EXPECT_EQ(fresh.Text(11), c.notice + std::string(80 - c.notice.size(), ' '));
    if (!c.notice.empty()) {
      EXPECT_EQ(fresh.At(11, 1).fg, kHighlight & 31);
    }
    EXPECT_EQ(fresh.files.Exists(kHallOfFameFile), c.present);
    if (c.present) {
      // An update that fails must leave the earlier bytes exactly as they were, not half written.
      EXPECT_EQ(fresh.files.files[kHallOfFameFile],
                c.notice.empty() ? Table({{"Bob", 5, 2}, {"Ann", 6, 3}}) : existing);
    }
  }
}

TEST_F(HallOfFameTest, ALockHeldElsewhereIsWaitedForInTheGamesOwnWaitForAMinuteAtMost) {
  const std::string waiting =
      "Waiting for the Hall of Fame: kwfame.rdb is locked by another program";
  struct Case {
    const char* label;
    std::optional<int> freeAfterTries;  // tries 50 ms apart
    bool noticeWhileWaiting;
    bool written;
    std::string noticeAfter;
  };
  // Ten tries are half a second, too short for the notice to appear; forty are two seconds, by
  // which time it must have been shown. Without a number the lock stays taken until the wait gives
  // up.
  const Case cases[] = {
      {"freed within a second", 10, false, true, ""},
      {"freed after two seconds", 40, true, true, ""},
      {"held for good", std::nullopt, true, false,
       "Hall of Fame not saved: kwfame.rdb is locked by another program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files[kHallOfFameFile] = Table({{"Bob", 5, 2}});
    fresh.files.lockHeldElsewhere = true;
    fresh.files.freeLockAfterTries = c.freeAfterTries;
    bool noticeSeen = false;
    bool titleWhileWaiting = false;
    // Runs for each screen presented during the call. The flags stay set once true, because the
    // waiting notice is gone again by the time the call returns.
    fresh.presenter.onPresent = [&](const Screen& screen) {
      noticeSeen = noticeSeen || screen.Text(11, 1, static_cast<int>(waiting.size())) == waiting;
      titleWhileWaiting = titleWhileWaiting || screen.Text(1, 10, 21) == "HALL OF FAME";
    };
    ShowHallOfFame(fresh.console, fresh.files, kHighlight, "Ann", 6, 3);

    EXPECT_TRUE(titleWhileWaiting) << "the screen shows during the wait";
    EXPECT_EQ(noticeSeen, c.noticeWhileWaiting);
    EXPECT_EQ(fresh.files.replacements[kHallOfFameFile], c.written ? 1 : 0);
    EXPECT_EQ(fresh.files.unlockedReplacements[kHallOfFameFile], 0);
    // Holds for the lock that never came free as well: the file is then read for display but not
    // replaced.
    EXPECT_EQ(Shown(fresh), (std::vector<Entry>{{"Bob", 5, 2}, {"Ann", 6, 3}}));
    EXPECT_EQ(TrimTrailingBlanks(fresh.Text(11)), c.noticeAfter);
    if (!c.freeAfterTries) {
      // The fake clock counts microseconds, so this is 60 seconds of game time and no real
      // waiting.
      EXPECT_GE(fresh.clock.now, 60'000'000) << "a minute of patience";
      EXPECT_LT(fresh.clock.now, 61'000'000);
    }
  }
}

TEST_F(HallOfFameTest, TheUpdateReadsAndWritesUnderTheLock) {
  // Another game ends while this one waits for the lock: both results get in, and the file is
  // written once, while locked.
  FameFile() = Table({{"Bob", 5, 2}});
  // Puts Cy into the file after Show has begun but before it holds the lock. Had the table been
  // read before the wait, writing it back would give Bob and Ann and lose Cy.
  rig.files.whileWaitingForLock = [this] {
    rig.files.files[kHallOfFameFile] = Table({{"Bob", 5, 2}, {"Cy", 4, 4}});
  };
  Show("Ann", 6, 3);
  EXPECT_EQ(Entries(FameFile()), (std::vector<Entry>{{"Cy", 4, 4}, {"Bob", 5, 2}, {"Ann", 6, 3}}));
  EXPECT_EQ(rig.files.replacements[kHallOfFameFile], 1);
  EXPECT_EQ(rig.files.unlockedReplacements[kHallOfFameFile], 0);
  EXPECT_FALSE(rig.files.Locked(kHallOfFameFile)) << "released afterwards";
}

// Pending results kept in a map, as a page keeps them under keys of their own; `ownKey` is set
// once this game's own result was handed over.
class MapPendingResults final : public PendingResults {
 public:
  // Hands out copies together with their keys, in the order of the keys, and leaves the map as it
  // is; Remove is what drops a result.
  std::vector<PendingResult> List() override {
    ++listings;
    std::vector<PendingResult> all;
    for (const auto& [key, record] : waiting) all.push_back({key, record});
    return all;
  }
  void Remove(const std::vector<std::string>& keys) override {
    for (const std::string& key : keys) waiting.erase(key);
  }
  std::optional<std::string> OwnKey() override { return ownKey; }

  std::map<std::string, Bytes> waiting;
  std::optional<std::string> ownKey;
  // Counts the calls of List, so that a test can tell whether one came before the lock was held.
  int listings = 0;
};

// This game's result can arrive twice, as the arguments of the call and as a pending record under
// its own key, yet may enter once. With an own key set but no longer in the list it counts as
// already entered, so Ann is not added to a table that holds Bob alone.
TEST_F(HallOfFameTest, PendingResultsEnterOnceUnderTheLockAndAreThenDropped) {
  const Bytes own = EncodeFameRecord("Ann", 6, 3);
  const Bytes other = EncodeFameRecord("Cy", 4, 4);
  struct Case {
    const char* label;
    std::map<std::string, Bytes> waiting;
    std::optional<std::string> ownKey;
    std::vector<Entry> table;
  };
  const Case cases[] = {
      {"none pending", {}, std::nullopt, {{"Bob", 5, 2}, {"Ann", 6, 3}}},
      {"another tab's",
       {{"tab-b", other}},
       std::nullopt,
       {{"Cy", 4, 4}, {"Bob", 5, 2}, {"Ann", 6, 3}}},
      // Hidden, then shown again: its own result is still pending, and enters once.
      {"its own, still pending", {{"tab-a", own}}, "tab-a", {{"Bob", 5, 2}, {"Ann", 6, 3}}},
      // Another tab's start entered it meanwhile: the table already holds it.
      {"its own, entered elsewhere", {}, "tab-a", {{"Bob", 5, 2}}},
      {"its own and another's",
       {{"tab-a", own}, {"tab-b", other}},
       "tab-a",
       {{"Cy", 4, 4}, {"Bob", 5, 2}, {"Ann", 6, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files[kHallOfFameFile] = Table({{"Bob", 5, 2}});
    MapPendingResults pending;
    pending.waiting = c.waiting;
    pending.ownKey = c.ownKey;
    bool listedUnderTheLock = true;
    // The hook runs during the wait for the lock. A listing made by then would mean that the
    // results were collected without the lock.
    fresh.files.whileWaitingForLock = [&] { listedUnderTheLock = pending.listings == 0; };
    ShowHallOfFame(fresh.console, fresh.files, kHighlight, "Ann", 6, 3, &pending);

    EXPECT_EQ(Entries(fresh.files.files[kHallOfFameFile]), c.table);
    EXPECT_TRUE(pending.waiting.empty()) << "dropped once in the table";
    EXPECT_TRUE(listedUnderTheLock);
    EXPECT_EQ(fresh.files.unlockedReplacements[kHallOfFameFile], 0);
  }
}

TEST_F(HallOfFameTest, PendingResultsStayPendingWhenTheTableCannotBeWritten) {
  // One set of results serves both passes, since neither may remove anything: it must still hold
  // its one record after each.
  MapPendingResults pending;
  pending.waiting = {{"tab-b", EncodeFameRecord("Cy", 4, 4)}};
  for (bool atStartUp : {false, true}) {
    SCOPED_TRACE(atStartUp ? "at start-up" : "with a game's result");
    Rig fresh;
    fresh.files.replaceError = "QuotaExceededError";
    if (atStartUp) {
      EXPECT_EQ(EnterPendingResults(fresh.console, fresh.files, pending).error,
                "QuotaExceededError");
    } else {
      ShowHallOfFame(fresh.console, fresh.files, kHighlight, "Ann", 6, 3, &pending);
    }
    EXPECT_EQ(pending.waiting.size(), 1u);
  }
}

// The second call finds nothing pending, so the count of replacements stays at the 1 of the first
// call, although that call entered two results.
TEST_F(HallOfFameTest, AtStartUpPendingResultsEnterWithoutATable) {
  FameFile() = Table({{"Bob", 5, 2}});
  MapPendingResults pending;
  pending.waiting = {{"tab-b", EncodeFameRecord("Cy", 4, 4)},
                     {"tab-c", EncodeFameRecord("Di", 7, 2)}};
  EXPECT_TRUE(EnterPendingResults(rig.console, rig.files, pending).ok);
  EXPECT_EQ(Entries(FameFile()), (std::vector<Entry>{{"Cy", 4, 4}, {"Bob", 5, 2}, {"Di", 7, 2}}));
  EXPECT_TRUE(pending.waiting.empty());
  EXPECT_EQ(rig.Text(1, 10, 21), std::string(12, ' ')) << "nothing shown";
  // Nothing pending: the table is not even rewritten.
  EXPECT_TRUE(EnterPendingResults(rig.console, rig.files, pending).ok);
  EXPECT_EQ(rig.files.replacements[kHallOfFameFile], 1);
}

}  // namespace
}  // namespace vondalix::testing
