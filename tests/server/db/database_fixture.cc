#include "server/db/database_fixture.h"

#include "server/db/migrations.h"

namespace vondalix::server::testing {

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

PostgresServer* SharedPostgres(std::string& whyNot) {
  static std::string reason;
  static std::unique_ptr<PostgresServer> server = PostgresServer::Start(reason);
  whyNot = reason;
  return server.get();
}

void DatabaseTest::SetUp() {
  if (GetParam() == Backend::Sqlite) {
    uri = (folder.path() / "results.sqlite3").string();
  } else {
    std::string whyNot;
    PostgresServer* server = SharedPostgres(whyNot);
    if (server == nullptr) GTEST_SKIP() << "no PostgreSQL for this test: " << whyNot;
    const std::string name = server->CreateDatabase(whyNot);
    ASSERT_FALSE(name.empty()) << whyNot;
    uri = server->Uri(name);
  }
  db = Connect();
  ASSERT_NE(db, nullptr);
  MigrationResult migrated = Migrate(*db, SchemaMigrations());
  ASSERT_TRUE(migrated.status.ok) << migrated.status.error;
}

std::unique_ptr<Database> DatabaseTest::Connect() {
  OpenedDatabase opened = OpenDatabase(uri, folder.path().string());
  EXPECT_TRUE(opened.status.ok) << opened.status.error;
  return std::move(opened.db);
}

}  // namespace vondalix::server::testing
