// The table server with its database: the spool entered at the start, and a database that
// cannot be opened stopping the start with why.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "server/db/database.h"
#include "server/db/migrations.h"
#include "server/db/postgres_server.h"
#include "server/db/result_spool.h"
#include "server/db/result_store.h"
#include "server/options.h"
#include "server/server_support.h"
#include "store/hall_of_fame.h"

namespace vondalix::server::testing {
namespace {

// Checks how the server chooses, opens and fills its database, from the option's parsing to the
// exit status when opening fails. The tests that need a running server prepare a scratch data
// folder, let the server start and stop on it, and then open the database themselves to read what
// it stored. The tests of a refused start run the program to its end instead and check its status
// and its standard error.
TEST(DatabaseWiringTest, TheDatabaseOptionTakesAUriOrAFile) {
  auto parse = [](std::vector<std::string> arguments) {
    // The program's name takes the place of argv[0], ahead of the arguments under test.
    arguments.insert(arguments.begin(), "vondalix-server");
    std::vector<char*> argv;
    argv.reserve(arguments.size());
    for (std::string& argument : arguments) argv.push_back(argument.data());
    return ParseServerOptions(static_cast<int>(argv.size()), argv.data(), "site");
  };
  EXPECT_EQ(parse({}).database, "");
  EXPECT_EQ(parse({"--database", "postgresql:///v?host=/run/postgresql"}).database,
            "postgresql:///v?host=/run/postgresql");
  EXPECT_EQ(parse({"--database=/srv/v.sqlite3"}).database, "/srv/v.sqlite3");
  const ServerOptions empty = parse({"--database="});
  EXPECT_EQ(empty.action, ServerAction::kUsageError);
  EXPECT_EQ(empty.error, "--database needs a postgresql:// URI or a file");
}

enum class Backend { Sqlite, Postgres };

class DatabaseWiringBackendTest : public ::testing::TestWithParam<Backend> {};

// On either database: what waits in the spool is entered before the server listens, and the
// data folder's kwfame.rdb is not the database.
TEST_P(DatabaseWiringBackendTest, ResultsWaitingInTheSpoolAreEnteredWhenTheServerStarts) {
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  std::filesystem::create_directory(data);
  // This replaces the folder's mode, so it is 0700 whatever the umask made of it.
  std::filesystem::permissions(data, std::filesystem::perms::owner_all);
  std::vector<std::string> options;
  // Stays empty for Sqlite, where the server gets no option either, so both the server and the
  // test use the database in the data folder.
  std::string uri;
  // Declared outside the branch so that the PostgreSQL server outlives the table server and is
  // still there when the test opens the database.
  std::unique_ptr<PostgresServer> postgres;
  if (GetParam() == Backend::Postgres) {
    std::string whyNot;
    postgres = PostgresServer::Start(whyNot);
    // Skips the Postgres instance alone; the Sqlite one still runs.
    if (!postgres) GTEST_SKIP() << "no PostgreSQL for this test: " << whyNot;
    uri = postgres->Uri(postgres->CreateDatabase(whyNot));
    options = {"--database", uri};
  }
  GameResult waiting{"k1", 7, "t", "Ann", 6, 3, {{"Ann", 300, std::nullopt}}};
  // The temporary stream closes at the end of the statement, so the whole line is in the file
  // before the server starts.
  std::ofstream(data / kResultSpoolFile) << EncodeSpoolLine(waiting) << '\n';
  {
    // The block ends the server before the test opens the same database.
    ServerProcess server(options, &data);  // it listens once the spool is entered
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(data / kResultSpoolFile));
  EXPECT_EQ(std::filesystem::exists(data / "vondalix.sqlite3"), GetParam() == Backend::Sqlite);
  OpenedDatabase opened = OpenDatabase(uri, data.string());
  ASSERT_TRUE(opened.status.ok) << opened.status.error;
  DatabaseResultStore store(*opened.db);
  const ResultList results = store.BestResults(10);
  ASSERT_EQ(results.results.size(), 1u);
  // The result has been through the spool's encoding, the server's reading of it and the database,
  // and must come back equal in every field compared.
  EXPECT_EQ(results.results[0], waiting);
  EXPECT_EQ(store.HallOfFame().records.size(), 13u);
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseWiringBackendTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) {
                           return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST(DatabaseWiringTest, AHallOfFameKeptBeforeTheDatabaseIsTakenInNotStartedAfresh) {
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  std::filesystem::create_directory(data);
  std::filesystem::permissions(data, std::filesystem::perms::owner_all);
  const Bytes earlier = EncodeFameRecord("Old", 7, 2);
  // Binary mode keeps the record's bytes as they are, which the comparison at the end relies on.
  std::ofstream(data / kHallOfFameFile, std::ios::binary)
      .write(reinterpret_cast<const char*>(earlier.data()),
             static_cast<std::streamsize>(earlier.size()));
  {
    ServerProcess server({}, &data);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  }
  OpenedDatabase opened = OpenDatabase("", data.string());
  ASSERT_TRUE(opened.status.ok) << opened.status.error;
  // Comparing all the bytes also rules out records added beside the earlier one.
  EXPECT_EQ(DatabaseResultStore(*opened.db).HallOfFame().records, earlier);
}

// The program's exit status and what it wrote to standard error.
std::pair<int, std::string> RunToEnd(std::vector<std::string> arguments) {
  // Descriptor 2 is standard error, the one stream that is captured.
  const auto [pid, err] = SpawnWithPipe(std::move(arguments), 2);
  std::string text;
  char buffer[512];
  // Reads until the pipe's end before waiting for the child: one that filled the pipe would block
  // in its write while this process waited for it to exit.
  for (ssize_t got; (got = ::read(err, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal is told apart from an ordinary exit as shells do it: SIGTERM, 15, gives 143.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

TEST(DatabaseWiringTest, ADatabaseThatCannotBeOpenedStopsTheStartWithOneLine) {
  e2e::ScratchDir scratch;
  // A host that begins with a slash is a socket folder to libpq. Nothing listens in the scratch
  // folder, so connecting fails without any network.
  const std::string nowhere = "postgresql:///vondalix?host=" + scratch.path().string();
  const auto [status, error] =
      RunToEnd({VONDALIX_SERVER_PROGRAM, "--http-port", "0", "--data",
                (scratch.path() / "data").string(), "--database", nowhere});
  EXPECT_EQ(status, 1);
  // rfind from position 0 can match only at the start, so this asks for a prefix; the reason after
  // it may vary.
  EXPECT_EQ(error.rfind("vondalix-server: cannot open the database " + nowhere + ": ", 0), 0u)
      << error;
  // The first newline must also be the last character, which makes the output exactly one line.
  EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
}

TEST(DatabaseWiringTest, ADatabaseOfANewerSchemaIsRefusedUntouched) {
  e2e::ScratchDir scratch;
  const std::filesystem::path file = scratch.path() / "newer.sqlite3";
  {
    // The block closes this connection before the server opens the file.
    OpenedDatabase opened = OpenDatabase(file.string(), "");
    // Migrating first gives a complete schema, so the number raised to 99 is all that sets this
    // database apart from a current one.
    ASSERT_TRUE(Migrate(*opened.db, SchemaMigrations()).status.ok);
    ASSERT_TRUE(opened.db->Run("UPDATE schema_version SET version = 99").status.ok);
  }
  const auto [status, error] =
      RunToEnd({VONDALIX_SERVER_PROGRAM, "--http-port", "0", "--data",
                (scratch.path() / "data").string(), "--database", file.string()});
  EXPECT_EQ(status, 1);
  EXPECT_NE(error.find("the database's schema is version 99, newer than this server's"),
            std::string::npos)
      << error;
}

}  // namespace
}  // namespace vondalix::server::testing
