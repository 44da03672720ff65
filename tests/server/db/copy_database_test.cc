#include "server/db/copy_database.h"

#include <gtest/gtest.h>

#include "server/accounts/account_store.h"
#include "server/db/database_fixture.h"
#include "server/db/migrations.h"
#include "server/db/result_store.h"
#include "server/db/table_leases.h"

namespace vondalix::server::testing {
namespace {

GameResult Result(const std::string& key, const std::string& winner, int round,
                  std::optional<std::int64_t> account) {
  GameResult result{key, 100, "table", winner, round, 2, {}};
  result.seats = {{winner, 200, account}, {"Bob", 0, std::nullopt}};
  return result;
}

// From an SQLite file into the test's backend, the way an operator moves to PostgreSQL.
class CopyDatabaseTest : public DatabaseTest {};

TEST_P(CopyDatabaseTest, EverythingArrivesAndTheTargetGoesOnFromIt) {
  OpenedDatabase source = OpenDatabase((folder.path() / "old.sqlite3").string(), "");
  ASSERT_TRUE(source.status.ok) << source.status.error;
  ASSERT_TRUE(Migrate(*source.db, SchemaMigrations()).status.ok);
  AccountStore oldAccounts(*source.db, CheapestCost());
  const Account ann = *oldAccounts.Register("ann", "correct horse", "Ann", 1).account;
  ASSERT_TRUE(oldAccounts.AddPublicKey(ann.id, {"ssh-ed25519", Bytes{1, 2, 0, 3}, "laptop"}, 2).ok);
  DatabaseResultStore oldResults(*source.db);
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(oldResults
                    .Enter(Result("g" + std::to_string(i), i % 2 ? "Ann" : "Cy\x81", 20 - i,
                                  i % 2 ? std::optional(ann.id) : std::nullopt))
                    .status.ok);
  }

  TableLeases oldTables(*source.db, "one");
  ASSERT_TRUE(oldTables.Open("saved", true, ann.id, 5).ok);
  ASSERT_TRUE(oldTables.Checkpoint("saved", 4, Bytes{'N', 4, 0}, 6));

  IoStatus copied = CopyDatabase(*source.db, *db);
  ASSERT_TRUE(copied.ok) << copied.error;

  DatabaseResultStore results(*db);
  EXPECT_EQ(results.HallOfFame().records, oldResults.HallOfFame().records);
  EXPECT_EQ(results.BestResults(100).results, oldResults.BestResults(100).results);
  EXPECT_EQ(results.ResultsOf(ann.id, 100).results, oldResults.ResultsOf(ann.id, 100).results);
  AccountStore accounts(*db, CheapestCost());
  EXPECT_EQ(accounts.CheckPassword("ann", "correct horse").account, ann);
  EXPECT_EQ(accounts.FindByPublicKey("ann", {"ssh-ed25519", Bytes{1, 2, 0, 3}, ""}).account, ann);
  TableRecord saved = TableLeases(*db, "two").Find("saved", kLeaseLength * 2);
  EXPECT_EQ(saved.state, TableState::Resumable);
  EXPECT_EQ(saved.hostAccount, ann.id);
  EXPECT_EQ(saved.checkpoint, (Bytes{'N', 4, 0}));
  // New rows get new ids, after the copied ones.
  AccountResult bob = accounts.Register("bob", "battery staple", "Bob", 3);
  ASSERT_EQ(bob.error, AccountError::None) << bob.message;
  EXPECT_GT(bob.account->id, ann.id);
  EXPECT_TRUE(results.Enter(Result("new", "Bob", 3, bob.account->id)).status.ok);

  // A second copy would merge: it is refused, and nothing changes.
  IoStatus again = CopyDatabase(*source.db, *db);
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error, "the target database already holds accounts");
  EXPECT_EQ(results.BestResults(100).results.size(), 8u);
}

TEST_P(CopyDatabaseTest, DifferentSchemasAreRefused) {
  OpenedDatabase source = OpenDatabase((folder.path() / "old.sqlite3").string(), "");
  ASSERT_TRUE(Migrate(*source.db, SchemaMigrations().first(1)).status.ok);
  IoStatus copied = CopyDatabase(*source.db, *db);
  EXPECT_FALSE(copied.ok);
  EXPECT_NE(copied.error.find("the schemas differ (version 1 and "), std::string::npos)
      << copied.error;
}

INSTANTIATE_TEST_SUITE_P(Backends, CopyDatabaseTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace vondalix::server::testing
