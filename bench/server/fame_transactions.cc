// Hall of Fame transactions per second: finished games entered by 1 and by 4 writers at once,
// each on its own connection, on SQLite (a file in a scratch folder, WAL, synced commits) and
// on PostgreSQL (a cluster of its own from initdb on a Unix socket, fsync off as in the tests).
// Usage: fame_transactions [GAMES_PER_WRITER]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "e2e/scratch_dir.h"
#include "server/db/database.h"
#include "server/db/migrations.h"
#include "server/db/postgres_server.h"
#include "server/db/result_store.h"

namespace {

using namespace vondalix;
using namespace vondalix::server;

double Measure(const std::string& uri, int writers, int games) {
  std::vector<std::unique_ptr<Database>> connections;
  for (int w = 0; w < writers; ++w) {
    OpenedDatabase opened = OpenDatabase(uri, "");
    if (!opened.status.ok) {
      (void)std::fprintf(stderr, "%s\n", opened.status.error.c_str());
      std::quick_exit(1);
    }
    (void)Migrate(*opened.db, SchemaMigrations());
    connections.push_back(std::move(opened.db));
  }
  static int run = 0;
  ++run;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(writers));
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      DatabaseResultStore store(*connections[static_cast<std::size_t>(w)]);
      for (int g = 0; g < games; ++g) {
        GameResult result;
        result.key = std::to_string(run) + ":" + std::to_string(w) + ":" + std::to_string(g);
        result.tableId = "bench";
        result.winnerName = "Ann";
        result.round = 3 + (g * 7 + w) % 40;
        result.playerCount = 2 + g % 5;
        result.seats = {{"Ann", 100, std::nullopt}, {"Bob", 0, std::nullopt}};
        if (!store.Enter(result).status.ok) (void)std::fprintf(stderr, "a result failed\n");
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return writers * games / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int games = argc > 1 ? std::atoi(argv[1]) : 500;
  e2e::ScratchDir folder;
  const std::string sqlite = (folder.path() / "bench.sqlite3").string();
  std::string whyNot;
  auto postgres = testing::PostgresServer::Start(whyNot);
  std::string pgUri;
  if (postgres) pgUri = postgres->Uri(postgres->CreateDatabase(whyNot));
  (void)std::printf("%-12s %8s %14s\n", "database", "writers", "results/s");
  for (int writers : {1, 4}) {
    (void)std::printf("%-12s %8d %14.0f\n", "SQLite", writers, Measure(sqlite, writers, games));
    if (postgres) {
      (void)std::printf("%-12s %8d %14.0f\n", "PostgreSQL", writers,
                        Measure(pgUri, writers, games));
    }
  }
  if (!postgres) (void)std::printf("PostgreSQL not measured: %s\n", whyNot.c_str());
  return 0;
}
