#include "server/db/migrations.h"

#include <gtest/gtest.h>

#include <thread>

#include "server/db/database_fixture.h"

namespace vondalix::server::testing {
namespace {

constexpr Migration kTwoSteps[] = {
    {1, "CREATE TABLE first (a INTEGER);", "CREATE TABLE first (a INTEGER);"},
    {2, "CREATE TABLE second (b INTEGER);", "CREATE TABLE second (b INTEGER);"},
};
// Step 3 breaks after its first statement has run.
constexpr Migration kBrokenThird[] = {
    kTwoSteps[0],
    kTwoSteps[1],
    {3,
     "CREATE TABLE third (c INTEGER); ALTER TABLE first ADD COLUMN d INTEGER; INSERT INTO nowhere "
     "VALUES (1);",
     "CREATE TABLE third (c INTEGER); ALTER TABLE first ADD COLUMN d INTEGER; INSERT INTO nowhere "
     "VALUES (1);"},
};

class MigrationsTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The fixture gave the server's schema; these tests start from an empty database.
    fresh = GetParam() == Backend::Sqlite ? OpenDatabase(uri + ".empty", "").db : nullptr;
    if (GetParam() == Backend::Postgres) {
      std::string whyNot;
      PostgresServer* server = SharedPostgres(whyNot);
      ASSERT_NE(server, nullptr) << whyNot;
      fresh = OpenDatabase(server->Uri(server->CreateDatabase(whyNot)), "").db;
    }
    ASSERT_NE(fresh, nullptr);
  }
  bool HasTable(const std::string& name) {
    return fresh->Run("SELECT count(*) FROM " + name).status.ok;
  }
  int Version() {
    return static_cast<int>(
        AsInt(fresh->Run("SELECT version FROM schema_version").rows.at(0).at(0)));
  }

  std::unique_ptr<Database> fresh;
};

TEST_P(MigrationsTest, AnEmptyDatabaseGetsEveryStepAndASecondRunChangesNothing) {
  MigrationResult first = Migrate(*fresh, kTwoSteps);
  ASSERT_TRUE(first.status.ok) << first.status.error;
  EXPECT_EQ(first.version, 2);
  EXPECT_TRUE(HasTable("first"));
  EXPECT_TRUE(HasTable("second"));
  MigrationResult again = Migrate(*fresh, kTwoSteps);
  ASSERT_TRUE(again.status.ok) << again.status.error;
  EXPECT_EQ(again.version, 2);
  EXPECT_EQ(Version(), 2);
}

TEST_P(MigrationsTest, AStepThatFailsHalfwayLeavesTheSchemaOfTheStepBefore) {
  ASSERT_TRUE(Migrate(*fresh, kTwoSteps).status.ok);
  ASSERT_TRUE(fresh->Run("INSERT INTO first (a) VALUES (5)").status.ok);
  MigrationResult broken = Migrate(*fresh, kBrokenThird);
  EXPECT_FALSE(broken.status.ok);
  EXPECT_NE(broken.status.error.find("schema migration 3 failed"), std::string::npos)
      << broken.status.error;
  EXPECT_EQ(broken.version, 2);
  EXPECT_EQ(Version(), 2);
  EXPECT_FALSE(HasTable("third"));
  EXPECT_FALSE(fresh->Run("SELECT d FROM first").status.ok);
  EXPECT_EQ(AsInt(fresh->Run("SELECT a FROM first").rows.at(0).at(0)), 5);
}

TEST_P(MigrationsTest, ASchemaNewerThanTheServersIsRefusedUntouched) {
  ASSERT_FALSE(Migrate(*fresh, kBrokenThird).status.ok);  // leaves version 2
  MigrationResult older = Migrate(*fresh, std::span(kTwoSteps).first(1));
  EXPECT_FALSE(older.status.ok);
  EXPECT_NE(older.status.error.find("newer than this server's 1"), std::string::npos)
      << older.status.error;
  EXPECT_EQ(Version(), 2);
  EXPECT_TRUE(HasTable("second"));
}

TEST_P(MigrationsTest, TwoServersMigratingAtOnceTakeTurns) {
  std::unique_ptr<Database> other =
      GetParam() == Backend::Sqlite ? OpenDatabase(uri + ".empty", "").db : nullptr;
  if (GetParam() == Backend::Postgres) {
    // The same database as `fresh`: its name is the last one made.
    DbRows name = fresh->Run("SELECT current_database()");
    std::string whyNot;
    other = OpenDatabase(SharedPostgres(whyNot)->Uri(AsText(name.rows.at(0).at(0))), "").db;
  }
  ASSERT_NE(other, nullptr);
  MigrationResult results[2];
  std::thread second([&] { results[1] = Migrate(*other, SchemaMigrations()); });
  results[0] = Migrate(*fresh, SchemaMigrations());
  second.join();
  for (const MigrationResult& result : results) {
    ASSERT_TRUE(result.status.ok) << result.status.error;
    EXPECT_EQ(result.version, SchemaMigrations().back().version);
  }
  EXPECT_EQ(fresh->Run("SELECT version FROM schema_version").rows.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Backends, MigrationsTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(OpenDatabaseTest, APostgresqlThatRefusesConnectionsSaysWhy) {
  e2e::ScratchDir nowhere;
  OpenedDatabase opened =
      OpenDatabase("postgresql:///vondalix?host=" + nowhere.path().string(), "");
  EXPECT_FALSE(opened.status.ok);
  EXPECT_EQ(opened.db, nullptr);
  EXPECT_NE(opened.status.error.find("connection"), std::string::npos) << opened.status.error;
  EXPECT_EQ(opened.status.error.find('\n'), std::string::npos);
}

TEST(OpenDatabaseTest, WithoutAUriTheSqliteFileIsInTheDataFolderInWalMode) {
  e2e::ScratchDir data;
  OpenedDatabase opened = OpenDatabase("", data.path().string());
  ASSERT_TRUE(opened.status.ok) << opened.status.error;
  EXPECT_EQ(opened.db->dialect(), Dialect::Sqlite);
  EXPECT_TRUE(data.Exists("vondalix.sqlite3"));
  EXPECT_EQ(AsText(opened.db->Run("PRAGMA journal_mode").rows.at(0).at(0)), "wal");
}

TEST(OpenDatabaseTest, TheUriShownLeavesThePasswordOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://ann:secret@db.example/vondalix", "postgresql://ann:***@db.example/vondalix"},
      {"postgresql://ann@db.example/vondalix", "postgresql://ann@db.example/vondalix"},
      {"postgresql:///vondalix?host=/run/postgresql",
       "postgresql:///vondalix?host=/run/postgresql"},
      {"/var/lib/vondalix/vondalix.sqlite3", "/var/lib/vondalix/vondalix.sqlite3"},
  };
  for (const auto& [uri, shown] : cases) EXPECT_EQ(RedactedUri(uri), shown) << uri;
}

}  // namespace
}  // namespace vondalix::server::testing
