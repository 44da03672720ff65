#include "server/db/database_fame_files.h"

#include <gtest/gtest.h>

#include "server/db/database_fixture.h"
#include "server/db/migrations.h"
#include "store/display_setting.h"
#include "store/hall_of_fame.h"
#include "support/fakes.h"
#include "support/memory_file_system.h"

namespace vondalix::server::testing {
namespace {

using vondalix::testing::MemoryFileSystem;
using vondalix::testing::Rig;
using vondalix::testing::TrimRight;

GameResult Result(const std::string& key, const std::string& winner, int round, int players) {
  GameResult result{key, 1, "table", winner, round, players, {}};
  for (int seat = 1; seat <= players; ++seat) {
    result.seats.push_back({seat == 1 ? winner : "S" + std::to_string(seat), 10, std::nullopt});
  }
  return result;
}

// The core's own Hall of Fame screen, on a table whose files stand for the database.
class DatabaseFameFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenedDatabase opened = OpenDatabase("", folder.path().string());
    ASSERT_TRUE(opened.status.ok) << opened.status.error;
    db = std::move(opened.db);
    ASSERT_TRUE(Migrate(*db, SchemaMigrations()).status.ok);
    results.emplace(*db);
    spool.emplace(*results, dataFiles);
    fame.emplace(tableFiles, *spool);
  }
  DatabaseResultStore& store() { return *results; }
  void Show(Rig& rig, const GameResult& result, bool expected = true) {
    if (expected) fame->ExpectResult(result);
    ShowHallOfFame(rig.console, *fame, 27, result.winnerName, result.round, result.playerCount);
  }
  static std::vector<std::string> Shown(const Rig& rig) {
    std::vector<std::string> names;
    for (int row = 5; row <= 9; ++row) {
      if (std::string name = TrimRight(rig.Text(row, 1, 9)); !name.empty()) names.push_back(name);
    }
    return names;
  }

  e2e::ScratchDir folder;
  std::unique_ptr<Database> db;
  std::shared_ptr<MemoryFileSystem> tableFiles = std::make_shared<MemoryFileSystem>();
  MemoryFileSystem dataFiles;
  std::optional<DatabaseResultStore> results;
  std::optional<ResultSpool> spool;
  std::optional<DatabaseFameFiles> fame;
};

TEST_F(DatabaseFameFilesTest, TheCoresScreenShowsTheDatabasesTableWithTheGameEnteredOnce) {
  ASSERT_TRUE(store().Enter(Result("a", "Bob", 5, 2)).status.ok);
  Rig rig;
  Show(rig, Result("b", "Ann", 4, 3));
  EXPECT_EQ(Shown(rig), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(TrimRight(rig.Text(11)), "");  // no notice
  EXPECT_EQ(store().HallOfFame().records,
            TableWithResult(TableWithResult({}, "Bob", 5, 2), "Ann", 4, 3));
  EXPECT_EQ(store().BestResults(10).results.size(), 2u);
  ASSERT_TRUE(fame->TakeReport().has_value());
  // The table's own kwfame.rdb is a copy of the database's, for the terminal game.
  EXPECT_EQ(tableFiles->files[kHallOfFameFile], store().HallOfFame().records);
}

TEST_F(DatabaseFameFilesTest, AGameOutsideTheFiveBestIsStillAResultRow) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(
        store().Enter(Result("g" + std::to_string(i), "P" + std::to_string(i), 3, 2)).status.ok);
  }
  const Bytes before = store().HallOfFame().records;
  Rig rig;
  Show(rig, Result("slow", "Cy", 40, 2));
  EXPECT_EQ(Shown(rig).size(), 5u);
  EXPECT_EQ(store().HallOfFame().records, before);
  EXPECT_EQ(store().BestResults(10).results.size(), 6u);
}

TEST_F(DatabaseFameFilesTest, WhileTheDatabaseCannotBeWrittenTheResultWaitsAndTheScreenIsTheSame) {
  ASSERT_TRUE(store().Enter(Result("a", "Bob", 5, 2)).status.ok);
  Rig first;
  Show(first, Result("b", "Dee", 9, 2));  // read once: the table is known
  ASSERT_TRUE(db->RunScript("DROP TABLE result_seats; DROP TABLE results;").ok);
  Rig rig;
  Show(rig, Result("c", "Ann", 4, 3));
  EXPECT_EQ(Shown(rig), (std::vector<std::string>{"Ann", "Bob", "Dee"}));
  EXPECT_EQ(TrimRight(rig.Text(11)), "");
  std::optional<SpoolReport> report = fame->TakeReport();
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(report->status.ok);
  EXPECT_FALSE(report->entered);
  EXPECT_EQ(report->waiting, 1u);
  EXPECT_NE(report->notice.find("this result waits and will be entered"), std::string::npos);
}

TEST_F(DatabaseFameFilesTest, WithoutAResultTheCoreSaysTheHallOfFameWasNotSaved) {
  Rig rig;
  Show(rig, Result("x", "Ann", 4, 3), false);
  EXPECT_EQ(TrimRight(rig.Text(11)),
            "Hall of Fame not saved: the server has no result for this game");
  EXPECT_TRUE(store().HallOfFame().records.empty());
}

TEST_F(DatabaseFameFilesTest, TheResultCanComeFromTheTablesSessionWhenTheCoreLocksTheFile) {
  GameSession session;
  session.playerCount = 3;
  session.round = 8;
  session.Seat(1) = {"Ann", 0};
  session.Seat(2) = {"Bob", 900};
  session.Seat(3) = {"Cy", 0};
  session.Seat(4) = {"Old", 5};  // beyond the players: not a seat of this game
  session.roundState.bestSeat = 2;
  int asked = 0;
  fame->SetResultSource([&]() -> std::optional<GameResult> {
    ++asked;
    return ResultOfGame(session, "table-7:1", "table-7", 42);
  });
  Rig rig;
  ShowHallOfFame(rig.console, *fame, 27, "Bob", 8, 3);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Shown(rig), std::vector<std::string>{"Bob"});
  ResultList results = store().BestResults(10);
  ASSERT_EQ(results.results.size(), 1u);
  const GameResult expected{
      "table-7:1",
      42,
      "table-7",
      "Bob",
      8,
      3,
      {{"Ann", 0, std::nullopt}, {"Bob", 900, std::nullopt}, {"Cy", 0, std::nullopt}}};
  EXPECT_EQ(results.results[0], expected);
}

TEST_F(DatabaseFameFilesTest, EveryOtherFileIsTheTablesOwn) {
  ASSERT_TRUE(fame->Replace(kDisplaySettingFile, Bytes{4, 0}).ok);
  EXPECT_EQ(tableFiles->files[kDisplaySettingFile], (Bytes{4, 0}));
  EXPECT_EQ(fame->Read(kDisplaySettingFile).bytes, (Bytes{4, 0}));
  ASSERT_TRUE(fame->Remove(kDisplaySettingFile).ok);
  EXPECT_FALSE(tableFiles->Exists(kDisplaySettingFile));
  EXPECT_FALSE(fame->Remove(kHallOfFameFile).ok);
}

}  // namespace
}  // namespace vondalix::server::testing
