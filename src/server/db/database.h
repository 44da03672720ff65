#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/file_system.h"

namespace vondalix::server {

// A value of a statement's parameter or of a result's column.
using DbValue = std::variant<std::monostate, std::int64_t, std::string, Bytes>;

struct DbRows {
  IoStatus status;
  std::vector<std::vector<DbValue>> rows;
  std::int64_t changes = 0;  // rows inserted, updated or deleted by the statement
};

enum class Dialect { Sqlite, Postgres };

// One connection to the database. Statements are written once with the parameters $1, $2, ...
// and always sent apart from their values, never spliced into the text. Not shared between
// threads: each thread opens its own connection.
class Database {
 public:
  virtual ~Database() = default;
  virtual Dialect dialect() const = 0;
  // One statement with its parameters.
  virtual DbRows Run(std::string_view sql, std::span<const DbValue> params = {}) = 0;
  // Several statements without parameters (a migration's script).
  virtual IoStatus RunScript(std::string_view sql) = 0;
  // Begins a transaction that writes: it waits for (or, in SQLite, takes at once) the right
  // to write, so that transactions that read and then write never interleave.
  virtual IoStatus BeginWrite() = 0;
  IoStatus Commit() { return Run("COMMIT").status; }
  void Rollback() { (void)Run("ROLLBACK"); }
};

// Rolls back on destruction unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& db) : db_(db), status_(db.BeginWrite()) {}
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  ~WriteTransaction() {
    if (open_ && status_.ok) db_.Rollback();
  }
  const IoStatus& begun() const { return status_; }
  IoStatus Commit() {
    open_ = false;
    IoStatus committed = db_.Commit();
    if (!committed.ok) db_.Rollback();
    return committed;
  }

 private:
  Database& db_;
  IoStatus status_;
  bool open_ = true;
};

// Typed reads of a column; a column of another type reads as 0 or empty.
std::int64_t AsInt(const DbValue& value);
std::string AsText(const DbValue& value);
Bytes AsBytes(const DbValue& value);

struct OpenedDatabase {
  IoStatus status;
  std::unique_ptr<Database> db;
};

// The database a --database value names: a postgresql:// or postgres:// URI is PostgreSQL;
// anything else is the path of an SQLite file (sqlite: may stand before it); an empty value
// is "vondalix.sqlite3" in `dataFolder`.
OpenedDatabase OpenDatabase(const std::string& uri, const std::string& dataFolder);

// What the connection reports of a URI, without its password.
std::string RedactedUri(const std::string& uri);

}  // namespace vondalix::server
