#pragma once

#include <span>
#include <string_view>

#include "server/db/database.h"

namespace vondalix::server {

// One step of the schema: its version (1, 2, ... with no gaps) and its script in each dialect.
struct Migration {
  int version;
  std::string_view sqlite;
  std::string_view postgres;
};

// The server's own schema, oldest first.
std::span<const Migration> SchemaMigrations();

struct MigrationResult {
  IoStatus status;
  int version = 0;  // the schema's version afterwards
};

// Brings the schema up to the last of `migrations`, each step in a transaction of its own
// that also records its version: a step that fails leaves the schema of the step before, and
// says which version failed. Two servers migrating at once take turns. A schema newer than
// the last step is refused, and nothing is changed.
MigrationResult Migrate(Database& db, std::span<const Migration> migrations);

}  // namespace vondalix::server
