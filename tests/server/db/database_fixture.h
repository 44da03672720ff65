#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e/scratch_dir.h"
#include "server/db/database.h"
#include "server/db/postgres_server.h"

namespace vondalix::server::testing {

enum class Backend { Sqlite, Postgres };

std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

// The PostgreSQL of this test program, started at its first use and stopped at the program's
// end; nullptr (with the reason) where it cannot run.
PostgresServer* SharedPostgres(std::string& whyNot);

// A fresh database of the test's backend, with the server's schema: an SQLite file in a
// scratch folder, or a new database in the test program's own PostgreSQL. Tests of a backend
// that cannot run here are skipped with the reason.
class DatabaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  // Another connection to the same database, as a second server or table thread opens it.
  std::unique_ptr<Database> Connect();

  e2e::ScratchDir folder;
  std::string uri;
  std::unique_ptr<Database> db;
};

}  // namespace vondalix::server::testing
