/*
 * Checks the result store on two database backends, above all that the Hall of Fame it keeps is
 * byte for byte what the game's own table code gives. Entry values go two ways: through Result and
 * Enter into the database, and through CoreTable into an expected table; the two are then
 * compared. The order of games matters on both paths, since each game is applied to the table the
 * earlier ones left. Other tests cover result rows, repeated keys, odd bytes in names, the
 * exported file, two connections writing at once and the import of an earlier table.
 */
#include "server/db/result_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>

#include "posix/posix_file_system.h"
#include "server/db/database_fixture.h"
#include "store/hall_of_fame.h"
#include "store/record_file.h"
#include "support/fakes.h"

namespace vondalix::server::testing {
namespace {

// What the Hall of Fame rule looks at: the lower round ranks first, and at the same round the game
// with more players does.
struct Entry {
  std::string name;
  int round;
  int players;
};

// Seat 1 carries the winner's name and seat n gets the amount 100 * n, so {"Ann", 6, 3} gives Ann
// 100, Seat2 200 and Seat3 300. No seat has an account until a test sets one.
GameResult Result(const std::string& key, const Entry& e, std::int64_t finishedAt = 0) {
  GameResult result;
  result.key = key;
  result.finishedAt = finishedAt;
  result.tableId = "table-" + key;
  result.winnerName = e.name;
  result.round = e.round;
  result.playerCount = e.players;
  for (int seat = 1; seat <= e.players; ++seat) {
    result.seats.push_back(
        {seat == 1 ? e.name : "Seat" + std::to_string(seat), std::int64_t{100} * seat, {}});
  }
  return result;
}

// What the terminal build's own file would hold after these games, entered one by one.
Bytes CoreTable(const std::vector<Entry>& games) {
  // Starts from an empty table and hands each game the table left by the one before, so a game
  // pushed out early cannot come back later.
  Bytes table;
  for (const Entry& e : games) table = TableWithResult(table, e.name, e.round, e.players);
  return table;
}

std::vector<std::string> Names(const Bytes& table) {
  std::vector<std::string> names;
  // Walks whole records only: a shorter rest at the end is left out, and an empty table gives no
  // names.
  for (std::size_t at = 0; at + fame_record::kLength <= table.size(); at += fame_record::kLength) {
    Bytes record(table.begin() + static_cast<std::ptrdiff_t>(at),
                 table.begin() + static_cast<std::ptrdiff_t>(at + fame_record::kLength));
    // The name is read as nine characters and loses its trailing blanks, so that it compares with
    // a plain string.
    names.push_back(TrimTrailingBlanks(GetText(record, fame_record::kNameOffset, 9)));
  }
  return names;
}

class ResultStoreTest : public DatabaseTest {
 protected:
  // Keys run from g0 at each call, so a second call on the same database would repeat them. A
  // failed ASSERT returns from this helper only; the calling test goes on.
  static void EnterAll(ResultStore& store, const std::vector<Entry>& games) {
    for (std::size_t i = 0; i < games.size(); ++i) {
      EnterReport report = store.Enter(Result("g" + std::to_string(i), games[i]));
      ASSERT_TRUE(report.status.ok) << report.status.error;
    }
  }
};

struct FameCase {
  const char* label;
  std::vector<Entry> games;
  std::vector<std::string> expected;  // the names, best first
};

// The table holds five. In the tie case E is fifth with round 9 and three players: F equals that
// and stays out, and G's six players do not help, because its round 10 already loses.
const FameCase kFameCases[] = {
    {"one game", {{"Ann", 6, 3}}, {"Ann"}},
    {"sorted by round, then most players",
     {{"A", 5, 3}, {"B", 7, 2}, {"C", 9, 4}, {"D", 9, 2}, {"E", 9, 3}},
     {"A", "B", "C", "E", "D"}},
    // The halving-gap sort exchanges two equal records, as the game's own does.
    {"equal records change places",
     {{"A", 5, 2}, {"B", 6, 2}, {"C", 7, 2}, {"D", 7, 2}, {"E", 6, 2}},
     {"A", "B", "E", "D", "C"}},
    {"a better game replaces the fifth",
     {{"A", 3, 2}, {"B", 4, 2}, {"C", 5, 2}, {"D", 6, 2}, {"E", 12, 2}, {"F", 9, 3}},
     {"A", "B", "C", "D", "F"}},
    {"a tie with the fifth does not enter",
     {{"A", 3, 2}, {"B", 4, 2}, {"C", 5, 2}, {"D", 6, 2}, {"E", 9, 3}, {"F", 9, 3}, {"G", 10, 6}},
     {"A", "B", "C", "D", "E"}},
    {"more players at the fifth's round enter",
     {{"A", 3, 2}, {"B", 4, 2}, {"C", 5, 2}, {"D", 6, 2}, {"E", 9, 3}, {"F", 9, 4}},
     {"A", "B", "C", "D", "F"}},
    {"the computer wins under its name", {{"Dr. No", 8, 2}}, {"Dr. No"}},
    {"a long name is cut to nine", {{"Bartholomew", 8, 2}}, {"Bartholom"}},
};

TEST_P(ResultStoreTest, TheHallOfFameFollowsTheGamesOwnRule) {
  for (const FameCase& c : kFameCases) {
    // The cases share one database and reuse the keys g0, g1 and on, so the rows of the case
    // before are deleted first; otherwise a game could count as already entered.
    SCOPED_TRACE(c.label);
    (void)db->Run("DELETE FROM result_seats");
    (void)db->Run("DELETE FROM results");
    (void)db->Run("DELETE FROM fame_entries");
    DatabaseResultStore store(*db);
    EnterAll(store, c.games);
    FameTable table = store.HallOfFame();
    ASSERT_TRUE(table.status.ok) << table.status.error;
    // The bytes are held against the game's table code and the names against a list written by
    // hand, so a change in TableWithResult itself still shows in the names.
    EXPECT_EQ(table.records, CoreTable(c.games));
    EXPECT_EQ(Names(table.records), c.expected);
  }
}

TEST_P(ResultStoreTest, EveryFinishedGameIsAResultRowWithItsSeats) {
  DatabaseResultStore store(*db);
  // Round 9 is behind Eve's 7, the fifth best, so this game makes a result row but no Hall of Fame
  // entry.
  GameResult withAccounts = Result("late", {"Cy", 9, 3}, 300);
  withAccounts.seats[0].accountId = 7;
  withAccounts.seats[2].accountId = 8;
  EnterAll(store, {{"Ann", 3, 2}, {"Bob", 4, 2}, {"Cy", 5, 2}, {"Dee", 6, 2}, {"Eve", 7, 2}});
  ASSERT_TRUE(store.Enter(Result("slow", {"Fay", 30, 2}, 200)).status.ok);  // not in the Hall
  ASSERT_TRUE(store.Enter(withAccounts).status.ok);

  ResultList best = store.BestResults(10);
  ASSERT_TRUE(best.status.ok) << best.status.error;
  // Five games from EnterAll plus "slow" and "late" make seven, and Fay's round 30 puts her last.
  ASSERT_EQ(best.results.size(), 7u);
  EXPECT_EQ(best.results.back().winnerName, "Fay");
  EXPECT_EQ(best.results.back().round, 30);
  EXPECT_EQ(Names(store.HallOfFame().records),
            (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee", "Eve"}));

  // Account 8 sits in seat 3 while the winner has account 7, so a game is found by who sat at the
  // table, not only by who won.
  ResultList mine = store.ResultsOf(8, 10);
  ASSERT_TRUE(mine.status.ok) << mine.status.error;
  ASSERT_EQ(mine.results.size(), 1u);
  EXPECT_EQ(mine.results[0], withAccounts);
  EXPECT_EQ(store.BestResults(2).results.size(), 2u);
}

TEST_P(ResultStoreTest, AResultEnteredTwiceCountsOnce) {
  DatabaseResultStore store(*db);
  ASSERT_EQ(store.Enter(Result("same", {"Ann", 6, 3})).outcome, EnterOutcome::Entered);
  // A repeated key gives an ok status with an outcome of its own, so a caller that sends a result
  // again can tell this from a failure. Were the game applied again, the table would hold Ann
  // twice.
  EnterReport again = store.Enter(Result("same", {"Ann", 6, 3}));
  ASSERT_TRUE(again.status.ok) << again.status.error;
  EXPECT_EQ(again.outcome, EnterOutcome::AlreadyEntered);
  EXPECT_EQ(store.HallOfFame().records, CoreTable({{"Ann", 6, 3}}));
  EXPECT_EQ(store.BestResults(10).results.size(), 1u);
}

TEST_P(ResultStoreTest, NamesWithQuotesSqlAndBytesOutsideAsciiAreStoredAsTheyAre) {
  DatabaseResultStore store(*db);
  // The last name is not valid UTF-8 (the byte 0xFF never occurs in it), so storing it must not
  // depend on a text encoding. Rounds rise from 5 to 8, which puts the name with SQL in it at
  // index 1 of the best results.
  const std::vector<Entry> games = {
      {"O'Neil", 5, 2}, {"x');DROP", 6, 2}, {"\"<b>&", 7, 2}, {"\x81\xE1\xFF\x01", 8, 2}};
  EnterAll(store, games);
  EXPECT_EQ(store.HallOfFame().records, CoreTable(games));
  EXPECT_EQ(store.BestResults(10).results.at(1).winnerName, "x');DROP");
}

TEST_P(ResultStoreTest, TheExportIsTheGamesOwnFileAndTheTerminalBuildReadsIt) {
  DatabaseResultStore store(*db);
  const std::vector<Entry> games = {{"Ann", 9, 3}, {"Bob", 5, 2}, {"Cy", 7, 4}};
  EnterAll(store, games);
  e2e::ScratchDir exported;
  PosixFileSystem files(exported.path().string());
  IoStatus written = ExportHallOfFame(store, files);
  ASSERT_TRUE(written.ok) << written.error;
  const Bytes expected = CoreTable(games);
  EXPECT_EQ(exported.Read(kHallOfFameFile), std::string(expected.begin(), expected.end()));

  // The terminal build's Hall of Fame, through its own file system, enters a game on top.
  vondalix::testing::Rig rig;
  // Dee's round 6 falls between Bob's 5 and Cy's 7, so rows 5 to 8 must read Bob, Dee, Cy, Ann.
  ShowHallOfFame(rig.console, files, 27, "Dee", 6, 2);
  EXPECT_EQ(vondalix::testing::TrimRight(rig.Text(5, 1, 9)), "Bob");
  EXPECT_EQ(vondalix::testing::TrimRight(rig.Text(6, 1, 9)), "Dee");
  EXPECT_EQ(vondalix::testing::TrimRight(rig.Text(7, 1, 9)), "Cy");
  EXPECT_EQ(vondalix::testing::TrimRight(rig.Text(8, 1, 9)), "Ann");
  EXPECT_EQ(rig.Text(11), std::string(80, ' '));  // no notice: the file was read and written
}

// Two tables finish at the same moment, again and again: both results are kept, and the
// table is what entering them one after the other, in the order they committed, gives.
TEST_P(ResultStoreTest, TwoWritersAtOnceBothKeepTheirEntries) {
  constexpr int kGamesEach = 15;
  // The second thread gets its own connection, so that the two writers meet in the database and
  // not on one shared connection.
  std::unique_ptr<Database> other = Connect();
  ASSERT_NE(other, nullptr);
  std::barrier start(2);
  std::atomic<int> failures{0};
  std::string failure;
  auto writer = [&](Database& connection, int seat) {
    DatabaseResultStore store(connection);
    for (int i = 0; i < kGamesEach; ++i) {
      // Both threads must run all rounds: if one left the loop early, the other would wait here
      // for good. That is why a failure is counted and asserted only after the joins.
      start.arrive_and_wait();
      // Each game better than any before, so that every result must enter.
      const Entry game{"W" + std::to_string(seat) + "-" + std::to_string(i), 100 - 2 * i - seat,
                       2 + seat};
      EnterReport report =
          store.Enter(Result(std::to_string(seat) + ":" + std::to_string(i), game, i));
      // Only the thread that raises the count from zero writes the string, so the two never write
      // it together.
      if (!report.status.ok && failures++ == 0) failure = report.status.error;
    }
  };
  // std::thread copies its arguments; std::ref hands the writer the connection itself.
  std::thread first(writer, std::ref(*db), 0);
  std::thread second(writer, std::ref(*other), 1);
  first.join();
  second.join();
  ASSERT_EQ(failures.load(), 0) << failure;

  // Which writer of a pair comes first differs from run to run, so the expected table is built
  // from the rows in id order and not from a fixed list.
  DbRows committed = db->Run("SELECT winner, round, players FROM results ORDER BY id");
  ASSERT_TRUE(committed.status.ok) << committed.status.error;
  ASSERT_EQ(committed.rows.size(), 2u * kGamesEach);
  std::vector<Entry> inOrder;
  for (const auto& row : committed.rows) {
    inOrder.push_back(
        {AsText(row[0]), static_cast<int>(AsInt(row[1])), static_cast<int>(AsInt(row[2]))});
  }
  DatabaseResultStore store(*db);
  const Bytes table = store.HallOfFame().records;
  EXPECT_EQ(table, CoreTable(inOrder));
  // The last game of each writer is among the five best.
  std::vector<std::string> names = Names(table);
  // At i = 14 the rounds are 100 - 28 - 0 = 72 and 100 - 28 - 1 = 71, the two lowest of the 30
  // games.
  for (const char* last : {"W0-14", "W1-14"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), last), names.end()) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ResultStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace vondalix::server::testing

namespace vondalix::server::testing {
namespace {

// Adds nothing to DatabaseTest; a type of its own gives these tests their own suite name and
// instantiation.
class FameImportTest : public DatabaseTest {};

// A Hall of Fame the data folder kept before the database: taken in once, as it is, and then
// results enter it by the game's rule.
TEST_P(FameImportTest, AnEarlierFileIsTakenInWhenTheTableIsEmptyAndOnlyThen) {
  DatabaseResultStore store(*db);
  // Older's round 5 ranks before Old's 7, and Ann's round 6 later goes between them.
  const Bytes earlier =
      TableWithResult(TableWithResult({}, "Old", 7, 2), "Older", 5, 4);  // two records
  bool imported = false;
  ASSERT_TRUE(store.ImportHallOfFame(earlier, imported).status.ok);
  EXPECT_TRUE(imported);
  EXPECT_EQ(store.HallOfFame().records, earlier);
  // A table that already has records is left as it is, and the status is still ok: only the flag
  // tells the caller that nothing was taken in.
  ASSERT_TRUE(store.ImportHallOfFame(TableWithResult({}, "Other", 3, 2), imported).status.ok);
  EXPECT_FALSE(imported);
  ASSERT_TRUE(store.Enter(Result("new", {"Ann", 6, 3})).status.ok);
  EXPECT_EQ(store.HallOfFame().records, TableWithResult(earlier, "Ann", 6, 3));
  EXPECT_EQ(store.BestResults(10).results.size(), 1u);  // the earlier games are no result rows
}

TEST_P(FameImportTest, AnEmptyFileTakesNothingIn) {
  DatabaseResultStore store(*db);
  // Starts as true, so the check below proves that the import sets the flag even when there is
  // nothing to take.
  bool imported = true;
  ASSERT_TRUE(store.ImportHallOfFame({}, imported).status.ok);
  EXPECT_FALSE(imported);
  ASSERT_TRUE(store.Enter(Result("new", {"Ann", 6, 3})).status.ok);
  EXPECT_EQ(store.HallOfFame().records, CoreTable({{"Ann", 6, 3}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, FameImportTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace vondalix::server::testing
