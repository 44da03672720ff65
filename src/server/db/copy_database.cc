#include "server/db/copy_database.h"

#include <optional>
#include <string>
#include <vector>

namespace vondalix::server {
namespace {

struct TableCopy {
  const char* name;
  const char* columns;
  int count;
  bool identity;  // its id is made by the database; copied as it was
};

// In an order that no foreign key refuses.
constexpr TableCopy kTables[] = {
    {"accounts", "id, user_name, display_name, password_hash, created_at", 5, true},
    {"account_keys", "account_id, key_type, key_blob, comment, added_at", 5, false},
    {"results", "id, result_key, finished_at, table_id, round, players, winner", 7, true},
    {"result_seats", "result_id, seat, name, money, account_id", 5, false},
    {"fame_entries", "position, round, players, name", 4, false},
    {"game_tables",
     "table_id, public, host_account, server_id, lease_until, checkpoint, checkpoint_round, "
     "created_at, ended_at, server_page, seats, free_seats, seated, watchers, display_setting, "
     "host_name, open_seats, server_ssh",
     18, false},
    {"table_links", "token, code, table_id, place, seat, label", 6, false},
};

IoStatus Failed(const std::string& what, const IoStatus& status) {
  return IoStatus::Fail(what + ": " + status.error);
}

std::optional<std::int64_t> Version(Database& db) {
  DbRows read = db.Run("SELECT version FROM schema_version");
  if (!read.status.ok || read.rows.empty()) return std::nullopt;
  return AsInt(read.rows[0][0]);
}

}  // namespace

IoStatus CopyDatabase(Database& from, Database& to) {
  const auto fromVersion = Version(from);
  const auto toVersion = Version(to);
  if (!fromVersion || !toVersion) return IoStatus::Fail("both databases need the server's schema");
  if (*fromVersion != *toVersion) {
    return IoStatus::Fail("the schemas differ (version " + std::to_string(*fromVersion) + " and " +
                          std::to_string(*toVersion) + "); start the server on both");
  }
  WriteTransaction transaction(to);
  if (!transaction.begun().ok) return Failed("cannot begin", transaction.begun());
  for (const TableCopy& table : kTables) {
    DbRows held = to.Run(std::string("SELECT count(*) FROM ") + table.name);
    if (!held.status.ok) return Failed(table.name, held.status);
    if (AsInt(held.rows.at(0).at(0)) != 0) {
      return IoStatus::Fail(std::string("the target database already holds ") + table.name);
    }
  }
  for (const TableCopy& table : kTables) {
    DbRows rows = from.Run(std::string("SELECT ") + table.columns + " FROM " + table.name);
    if (!rows.status.ok) return Failed(std::string("cannot read ") + table.name, rows.status);
    std::string insert = std::string("INSERT INTO ") + table.name + " (" + table.columns + ") ";
    if (table.identity && to.dialect() == Dialect::Postgres) insert += "OVERRIDING SYSTEM VALUE ";
    insert += "VALUES (";
    for (int i = 1; i <= table.count; ++i) insert += (i > 1 ? ", $" : "$") + std::to_string(i);
    insert += ")";
    for (const auto& row : rows.rows) {
      DbRows written = to.Run(insert, row);
      if (!written.status.ok)
        return Failed(std::string("cannot write ") + table.name, written.status);
    }
    if (table.identity && to.dialect() == Dialect::Postgres) {
      // The next id made follows the last one copied.
      DbRows moved = to.Run(std::string("SELECT setval(pg_get_serial_sequence('") + table.name +
                            "', 'id'), COALESCE(MAX(id), 0) + 1, false) FROM " + table.name);
      if (!moved.status.ok) return Failed(table.name, moved.status);
    }
  }
  return transaction.Commit();
}

}  // namespace vondalix::server
