/*
 * Runs SQL written with $1, $2, ... on one SQLite connection and hands back rows, a change count
 * and a status. OpenSqlite opens the file, sets the connection up and gives it out as a Database.
 * Run then takes a statement from the cache, or prepares it, binds the values, steps through the
 * rows and resets it for the next call. The cached statements belong to the connection and go
 * before it does. SQLite's failures come back as an IoStatus holding its message, not as
 * exceptions.
 */
#include "server/db/sqlite_database.h"

#include <sqlite3.h>

#include <map>
#include <utility>

namespace vondalix::server {
namespace {

// The statements are written with $1, $2, ...; SQLite's ?1, ?2, ... bind by the same numbers,
// whereas its $NAME parameters would be numbered by their order of appearance.
std::string WithNumberedParameters(std::string_view sql) {
  std::string out(sql);
  // The text keeps its length, since one character replaces another: "a = $1 AND b = $12" becomes
  // "a = ?1 AND b = ?12". Comparing i + 1 with the size keeps the look-ahead inside the text and
  // also covers an empty one.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '$' && out[i + 1] >= '0' && out[i + 1] <= '9') out[i] = '?';
  }
  return out;
}

// Owns the connection and its prepared statements, hence no copies. The connection is opened
// without SQLite's own mutex, so two threads must not use it at the same time.
class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(sqlite3* db) : db_(db) {}
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  ~SqliteDatabase() override {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  DbRows Run(std::string_view sql, std::span<const DbValue> params) override {
    DbRows result;
    sqlite3_stmt* statement = Prepared(sql, result.status);
    if (statement == nullptr) return result;
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite counts parameters from 1, so params[0] is $1. A number that occurs twice in the SQL
      // is still bound once.
      const int index = static_cast<int>(i) + 1;
      const DbValue& value = params[i];
      int bound = SQLITE_OK;
      if (std::holds_alternative<std::monostate>(value)) {
        bound = sqlite3_bind_null(statement, index);
      } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        bound = sqlite3_bind_int64(statement, index, *number);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's values need not outlive
        // the binding.
        bound = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                                  SQLITE_TRANSIENT);
      } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
        bound = sqlite3_bind_blob(statement, index, bytes->data(), static_cast<int>(bytes->size()),
                                  SQLITE_TRANSIENT);
      }
      if (bound != SQLITE_OK) {
        result.status = Failed();
        sqlite3_reset(statement);
        return result;
      }
    }
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<DbValue> row;
      const int columns = sqlite3_column_count(statement);
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(Column(statement, c));
      result.rows.push_back(std::move(row));
    }
    // The message is read before the reset below, as later calls on the connection may replace it.
    if (step != SQLITE_DONE) result.status = Failed();
    // SQLite counts the rows of the latest INSERT, UPDATE or DELETE; a SELECT leaves the old count
    // standing, so it tells nothing after one.
    result.changes = sqlite3_changes64(db_);
    // A statement left unreset could keep its transaction and locks open. Clearing the bindings
    // also lets go of SQLite's copies, which may be whole saved games.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return result;
  }

  IoStatus RunScript(std::string_view sql) override {
    char* error = nullptr;
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    const std::string script(sql);
    if (sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // Copied before sqlite3_free releases the message.
      std::string text = error != nullptr ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      return IoStatus::Fail(text);
    }
    return IoStatus::Ok();
  }

  // IMMEDIATE takes the write lock at once, so that two writers never both read an old table.
  IoStatus BeginWrite() override { return Run("BEGIN IMMEDIATE", {}).status; }

 private:
  IoStatus Failed() const { return IoStatus::Fail(sqlite3_errmsg(db_)); }

  // Prepares each SQL text once and keeps it under the text as the caller wrote it. On failure it
  // sets the status, returns null and caches nothing, so the next call tries again.
  sqlite3_stmt* Prepared(std::string_view sql, IoStatus& status) {
    std::string key(sql);
    if (auto found = statements_.find(key); found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    const std::string text = WithNumberedParameters(sql);
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &statement, nullptr) !=
        SQLITE_OK) {
      status = Failed();
      sqlite3_finalize(statement);
      return nullptr;
    }
    statements_.emplace(std::move(key), statement);
    return statement;
  }

  static DbValue Column(sqlite3_stmt* statement, int c) {
    switch (sqlite3_column_type(statement, c)) {
      case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, c));
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        // The byte count is asked for after the text, since fetching the text may convert the
        // value and change its length.
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
      }
      case SQLITE_BLOB: {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, c));
        return Bytes(data, data + sqlite3_column_bytes(statement, c));
      }
      case SQLITE_FLOAT:
        // The fraction is dropped toward zero: 2.75 is returned as 2.
        return static_cast<std::int64_t>(sqlite3_column_double(statement, c));
      default:
        return std::monostate{};
    }
  }

  sqlite3* db_;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

}  // namespace

OpenedDatabase OpenSqlite(const std::string& path, int busyMillis) {
  sqlite3* handle = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
    std::string error = handle != nullptr ? sqlite3_errmsg(handle) : "out of memory";
    // A failed open usually still yields a handle, which has to be closed; closing null does
    // nothing.
    sqlite3_close(handle);
    return {IoStatus::Fail(path + ": " + error), nullptr};
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, busyMillis);
  auto db = std::make_unique<SqliteDatabase>(handle);
  // WAL lets readers go on while one table writes; FULL syncs every commit, so that a result
  // the database took is never lost to a crash.
  for (const char* pragma :
       {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
    // Foreign keys are set per connection, and the cascade that TableLeases::Expire counts on
    // needs them.
    DbRows set = db->Run(pragma, {});
    if (!set.status.ok) return {IoStatus::Fail(path + ": " + set.status.error), nullptr};
  }
  return {IoStatus::Ok(), std::move(db)};
}

}  // namespace vondalix::server
