#include "server/db/result_spool.h"

#include <gtest/gtest.h>

#include "server/db/database_fixture.h"
#include "server/db/migrations.h"
#include "support/memory_file_system.h"

namespace vondalix::server::testing {
namespace {

using vondalix::testing::MemoryFileSystem;

GameResult Result(const std::string& key, int round = 6) {
  GameResult result;
  result.key = key;
  result.finishedAt = 1'700'000'000'000'000;
  result.tableId = "t" + key;
  result.winnerName = "Ann";
  result.round = round;
  result.playerCount = 2;
  result.seats = {{"Ann", 300, 12}, {"Bob", 0, std::nullopt}};
  return result;
}

// A database that can be taken away: while `down`, every result is refused.
class FlakyStore final : public ResultStore {
 public:
  EnterReport Enter(const GameResult& result) override {
    if (down || (failAtKey && result.key == *failAtKey)) {
      return {IoStatus::Fail("database is locked")};
    }
    if (std::find(entered.begin(), entered.end(), result.key) != entered.end()) {
      return {IoStatus::Ok(), EnterOutcome::AlreadyEntered};
    }
    entered.push_back(result.key);
    return {};
  }
  FameTable HallOfFame() override { return {}; }
  ResultList BestResults(int) override { return {}; }
  ResultList ResultsOf(std::int64_t, int) override { return {}; }

  bool down = false;
  std::optional<std::string> failAtKey;
  std::vector<std::string> entered;
};

class ResultSpoolTest : public ::testing::Test {
 protected:
  std::string Spool() {
    const Bytes& bytes = files.files[kResultSpoolFile];
    return {bytes.begin(), bytes.end()};
  }
  FlakyStore store;
  MemoryFileSystem files;
  ResultSpool spool{store, files};
};

TEST_F(ResultSpoolTest, ResultsWaitWhileTheDatabaseIsDownAndAreEnteredInOrderBeforeANewOne) {
  store.down = true;
  for (const char* key : {"a", "b", "c"}) {
    SpoolReport report = spool.Enter(Result(key));
    EXPECT_TRUE(report.status.ok) << report.status.error;
    EXPECT_FALSE(report.entered);
    EXPECT_EQ(report.notice,
              "The Hall of Fame cannot be written just now (database is locked); this result "
              "waits and will be entered");
  }
  EXPECT_EQ(spool.Drain().waiting, 3u);
  EXPECT_TRUE(store.entered.empty());

  store.down = false;
  SpoolReport report = spool.Enter(Result("d"));
  EXPECT_TRUE(report.entered);
  EXPECT_EQ(report.waiting, 0u);
  EXPECT_TRUE(report.notice.empty());
  EXPECT_EQ(store.entered, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_FALSE(files.Exists(kResultSpoolFile));
}

TEST_F(ResultSpoolTest, ADatabaseThatFailsMidwayKeepsTheRestInOrder) {
  store.down = true;
  for (const char* key : {"a", "b", "c"}) spool.Enter(Result(key));
  store.down = false;
  store.failAtKey = "b";
  SpoolReport report = spool.Drain();
  EXPECT_TRUE(report.status.ok);
  EXPECT_EQ(report.waiting, 2u);
  EXPECT_EQ(report.databaseError, "database is locked");
  EXPECT_EQ(Spool(), EncodeSpoolLine(Result("b")) + "\n" + EncodeSpoolLine(Result("c")) + "\n");
  store.failAtKey.reset();
  EXPECT_EQ(spool.Drain().waiting, 0u);
  EXPECT_EQ(store.entered, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ResultSpoolTest, AResultThatNeitherTheDatabaseNorTheSpoolTakesIsReportedAsLost) {
  store.down = true;
  files.replaceError = "No space left on device";
  SpoolReport report = spool.Enter(Result("a"));
  EXPECT_FALSE(report.status.ok);
  EXPECT_FALSE(report.entered);
  EXPECT_EQ(report.notice,
            "Result not saved: the database failed (database is locked) and the spool cannot be "
            "written (No space left on device)");
}

TEST_F(ResultSpoolTest, ASpoolThatCannotBeReadIsNeverWrittenOver) {
  files.files[kResultSpoolFile] = Bytes{'x', '\n'};
  files.unreadable.insert(kResultSpoolFile);
  SpoolReport report = spool.Enter(Result("a"));
  EXPECT_TRUE(report.status.ok);
  EXPECT_TRUE(report.entered);
  EXPECT_EQ(files.replacements[kResultSpoolFile], 0);
  EXPECT_EQ(files.files[kResultSpoolFile], (Bytes{'x', '\n'}));
  store.down = true;
  EXPECT_FALSE(spool.Enter(Result("b")).status.ok);
}

TEST_F(ResultSpoolTest, ALineThatCannotBeReadIsSetAsideAndTheOthersAreEntered) {
  const std::string good = EncodeSpoolLine(Result("a"));
  const std::string cut = good.substr(0, good.size() / 2);
  files.files[kResultSpoolFile] = Bytes(good.begin(), good.end());
  files.files[kResultSpoolFile].push_back('\n');
  files.files[kResultSpoolFile].insert(files.files[kResultSpoolFile].end(), cut.begin(), cut.end());
  SpoolReport report = spool.Enter(Result("b"));
  EXPECT_TRUE(report.entered);
  EXPECT_EQ(store.entered, (std::vector<std::string>{"a", "b"}));
  const Bytes& rejected = files.files[kRejectedSpoolFile];
  EXPECT_EQ(std::string(rejected.begin(), rejected.end()), cut + "\n");
}

TEST(SpoolLineTest, EveryFieldComesBackAsItWent) {
  GameResult odd = Result("k e\ny");
  odd.winnerName = "O'Ne\"il\x01\xFF";
  odd.tableId = "";
  odd.seats = {};
  odd.round = -3;
  const GameResult cases[] = {Result("plain"), odd};
  for (const GameResult& result : cases) {
    const std::string line = EncodeSpoolLine(result);
    EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos);
    EXPECT_EQ(DecodeSpoolLine(line), result) << line;
  }
}

TEST(SpoolLineTest, MalformedLinesAreNotResults) {
  const std::string good = EncodeSpoolLine(Result("a"));
  const std::string cases[] = {
      "",
      "R2" + good.substr(2),
      good.substr(0, good.size() - 2),
      good + " 5",
      "R1 . 1 74 416e6e 6 2 0",          // no key
      "R1 61 1 74 416e6 6 2 0",          // an odd hex field
      "R1 61 x 74 416e6e 6 2 0",         // a time that is no number
      "R1 61 1 74 416e6e 6 2 1 41 5 z",  // an account that is no number
      "R1 61 1 74 416e6e 6 2 99999999999999999999",
  };
  for (const std::string& line : cases) EXPECT_FALSE(DecodeSpoolLine(line)) << line;
}

// The real thing: PostgreSQL stops mid-game, and the result waits until it is back.
class PostgresOutageTest : public DatabaseTest {};

TEST_P(PostgresOutageTest, AResultWaitsWhileTheServerIsStoppedAndIsEnteredOnceItIsBack) {
  std::string whyNot;
  PostgresServer* server = SharedPostgres(whyNot);
  DatabaseResultStore store(*db);
  MemoryFileSystem files;
  ResultSpool spool(store, files);
  ASSERT_TRUE(spool.Enter(Result("before", 9)).entered);

  ASSERT_TRUE(server->Stop());
  SpoolReport waiting = spool.Enter(Result("during", 5));
  EXPECT_TRUE(waiting.status.ok);
  EXPECT_FALSE(waiting.entered);
  EXPECT_FALSE(waiting.notice.empty());
  ASSERT_TRUE(server->Restart());

  SpoolReport drained = spool.Drain();
  EXPECT_EQ(drained.waiting, 0u) << drained.databaseError;
  ResultList results = store.BestResults(10);
  ASSERT_EQ(results.results.size(), 2u);
  EXPECT_EQ(results.results[0].key, "during");
  EXPECT_EQ(store.HallOfFame().records.size(), 2 * 13u);
}

INSTANTIATE_TEST_SUITE_P(Backends, PostgresOutageTest, ::testing::Values(Backend::Postgres),
                         BackendName);

// A result entered just before the spool was rewritten (a crash between the two) is entered
// again from the spool: its key makes that harmless.
TEST(SpoolCrashTest, AResultInTheDatabaseAndStillInTheSpoolCountsOnce) {
  e2e::ScratchDir folder;
  OpenedDatabase opened = OpenDatabase("", folder.path().string());
  ASSERT_TRUE(opened.status.ok) << opened.status.error;
  ASSERT_TRUE(Migrate(*opened.db, SchemaMigrations()).status.ok);
  DatabaseResultStore store(*opened.db);
  ASSERT_TRUE(store.Enter(Result("a")).status.ok);
  MemoryFileSystem files;
  const std::string line = EncodeSpoolLine(Result("a")) + "\n";
  files.files[kResultSpoolFile] = Bytes(line.begin(), line.end());
  ResultSpool spool(store, files);
  EXPECT_TRUE(spool.Enter(Result("b", 7)).entered);
  EXPECT_EQ(store.BestResults(10).results.size(), 2u);
  EXPECT_EQ(store.HallOfFame().records.size(), 2 * 13u);
}

}  // namespace
}  // namespace vondalix::server::testing

namespace vondalix::server::testing {
namespace {

// A real full disk, as SQLite meets it: the failed result changes nothing, waits, and is
// entered once there is room again.
TEST(SpoolFullDatabaseTest, AFullDatabaseLosesNothingAndTakesTheResultOnceThereIsRoom) {
  e2e::ScratchDir folder;
  OpenedDatabase opened = OpenDatabase("", folder.path().string());
  ASSERT_TRUE(opened.status.ok) << opened.status.error;
  Database& db = *opened.db;
  ASSERT_TRUE(Migrate(db, SchemaMigrations()).status.ok);
  DatabaseResultStore store(db);
  ASSERT_TRUE(store.Enter(Result("first", 9)).status.ok);
  const Bytes before = store.HallOfFame().records;
  const std::int64_t pages = AsInt(db.Run("PRAGMA page_count").rows.at(0).at(0));
  ASSERT_TRUE(db.Run("PRAGMA max_page_count = " + std::to_string(pages)).status.ok);

  // A table id long enough that the row needs more pages.
  GameResult big = Result("big", 4);
  big.tableId = std::string(8000, 't');
  EnterReport full = store.Enter(big);
  ASSERT_FALSE(full.status.ok);
  EXPECT_NE(full.status.error.find("full"), std::string::npos) << full.status.error;
  EXPECT_EQ(store.HallOfFame().records, before);
  EXPECT_EQ(store.BestResults(10).results.size(), 1u);

  MemoryFileSystem files;
  ResultSpool spool(store, files);
  SpoolReport waiting = spool.Enter(big);
  EXPECT_TRUE(waiting.status.ok);
  EXPECT_FALSE(waiting.entered);
  ASSERT_TRUE(db.Run("PRAGMA max_page_count = 1000000").status.ok);
  EXPECT_EQ(spool.Drain().waiting, 0u);
  EXPECT_EQ(store.BestResults(10).results.at(0).key, "big");
}

}  // namespace
}  // namespace vondalix::server::testing
