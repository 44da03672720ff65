/*
 * Runs SQL on one libpq connection. Run takes a single statement with $1, $2 and so on, turns its
 * values into libpq's parameter arrays and turns the text that comes back into values by column
 * type; RunScript takes several statements without parameters. Both ask Connected first, which
 * makes a broken connection again unless a transaction is open. Run learns of that from the exact
 * texts BEGIN, COMMIT and ROLLBACK, so transactions must be started and ended through it.
 */
#include "server/db/postgres_database.h"

#include <libpq-fe.h>

#include <charconv>
#include <utility>

namespace vondalix::server {
namespace {

// The type numbers of pg_type that the statements use.
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
// The two smaller integer types matter for results only; integer parameters go out as int8.
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;

// libpq's messages end in a newline and may run over several lines; one line is kept.
std::string FirstLine(const char* message) {
  std::string text = message != nullptr ? message : "";
  if (std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  // Execute compares with this very text to see that there was no message, so the two must stay
  // the same.
  return text.empty() ? "the database did not say why" : text;
}

// Owns one result and clears it on every way out. A copy would clear it twice. libpq may give a
// null result when memory runs out, which PQclear accepts.
class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result) {}
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  ~PgResult() { PQclear(result_); }
  PGresult* get() const { return result_; }

 private:
  PGresult* result_;
};

// Owns the connection and closes it at the end. There is no lock in here, and libpq does not allow
// two threads on one connection at once, so callers must take turns.
class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(PGconn* conn) : conn_(conn) {}
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;
  ~PostgresDatabase() override { PQfinish(conn_); }

  Dialect dialect() const override { return Dialect::Postgres; }

  DbRows Run(std::string_view sql, std::span<const DbValue> params) override {
    DbRows rows;
    const bool ends = sql == "COMMIT" || sql == "ROLLBACK";
    rows = Execute(sql, params);
    // Cleared only after the statement ran: a COMMIT on a lost connection must fail, not reconnect
    // and commit nothing. Cleared even if it failed, or Connected would refuse to reconnect from
    // then on.
    if (ends) inTransaction_ = false;
    if (sql == "BEGIN" && rows.status.ok) inTransaction_ = true;
    return rows;
  }

  IoStatus RunScript(std::string_view sql) override {
    if (IoStatus up = Connected(); !up.ok) return up;
    const std::string text(sql);
    // PQexec accepts several statements in one text, which PQexecParams does not. It stops at the
    // first that fails, and the status is that of the last one run.
    PgResult result(PQexec(conn_, text.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      return IoStatus::Fail(FirstLine(PQresultErrorMessage(result.get())));
    }
    return IoStatus::Ok();
  }

  // READ COMMITTED: each statement sees what was committed before it, so a table read after
  // the lock below sees the last writer's table.
  IoStatus BeginWrite() override { return Run("BEGIN", {}).status; }

 private:
  DbRows Execute(std::string_view sql, std::span<const DbValue> params) {
    DbRows rows;
    if (IoStatus up = Connected(); !up.ok) {
      rows.status = up;
      return rows;
    }
    // Sized once and not grown afterwards, so that the pointers put into values stay good until
    // the call. The zeros they start with mean text format and a type left to the server, which is
    // what a NULL goes out with.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    std::vector<Oid> types(params.size());
    static const char kEmpty = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const DbValue& value = params[i];
      if (std::holds_alternative<std::monostate>(value)) {
        values[i] = nullptr;
      } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        texts[i] = std::to_string(*number);
        values[i] = texts[i].c_str();
        types[i] = kInt8Oid;
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        values[i] = text->c_str();
        types[i] = kTextOid;
      } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
        // The data pointer of an empty vector may be null, and libpq would send that as SQL NULL.
        // A pointer to a real byte with length 0 sends an empty value, which a NOT NULL column
        // takes.
        values[i] = bytes->empty() ? &kEmpty : reinterpret_cast<const char*>(bytes->data());
        lengths[i] = static_cast<int>(bytes->size());
        formats[i] = 1;
        types[i] = kByteaOid;
      }
    }
    const std::string text(sql);
    PgResult result(PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), types.data(),
                                 values.data(), lengths.data(), formats.data(), 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      rows.status = IoStatus::Fail(FirstLine(PQresultErrorMessage(result.get())));
      // Without a result there is no message on it either; the reason then stands on the
      // connection.
      if (rows.status.error == "the database did not say why") {
        rows.status.error = FirstLine(PQerrorMessage(conn_));
      }
      return rows;
    }
    const int columns = PQnfields(result.get());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      std::vector<DbValue> row;
      row.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) row.push_back(Column(result.get(), r, c));
      rows.rows.push_back(std::move(row));
    }
    const char* changed = PQcmdTuples(result.get());
    // The count is an empty text for commands that have none, such as BEGIN, and std::stoll would
    // throw on it.
    if (changed != nullptr && *changed != 0) rows.changes = std::stoll(changed);
    return rows;
  }

  // A connection lost inside a transaction is not made again until the transaction has ended:
  // its statements must not go on outside it, each committed alone.
  IoStatus Connected() {
    // This is the state as libpq last noticed it. A connection that broke while idle still looks
    // good here: the next statement fails, and the one after it reconnects.
    if (PQstatus(conn_) == CONNECTION_OK) return IoStatus::Ok();
    if (inTransaction_) return IoStatus::Fail("the connection to the database was lost");
    PQreset(conn_);
    if (PQstatus(conn_) == CONNECTION_OK) return IoStatus::Ok();
    return IoStatus::Fail(FirstLine(PQerrorMessage(conn_)));
  }

  static DbValue Column(PGresult* result, int r, int c) {
    // Asked first, because the value of a NULL reads as an empty text, just like an empty string.
    if (PQgetisnull(result, r, c)) return std::monostate{};
    const char* text = PQgetvalue(result, r, c);
    const auto length = static_cast<std::size_t>(PQgetlength(result, r, c));
    switch (PQftype(result, c)) {
      case kInt2Oid:
      case kInt4Oid:
      case kInt8Oid: {
        std::int64_t number = 0;
        std::from_chars(text, text + length, number);
        return number;
      }
      case kByteaOid: {
        // Results come as text, so bytes arrive escaped. libpq allocates the decoded copy, which
        // therefore goes back through PQfreemem.
        std::size_t size = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        if (raw == nullptr) return Bytes{};
        Bytes bytes(raw, raw + size);
        PQfreemem(raw);
        return bytes;
      }
      default:
        return std::string(text, length);
    }
  }

  PGconn* conn_;
  bool inTransaction_ = false;
};

}  // namespace

OpenedDatabase OpenPostgres(const std::string& uri) {
  PGconn* conn = PQconnectdb(uri.c_str());
  if (conn == nullptr) return {IoStatus::Fail("out of memory"), nullptr};
  if (PQstatus(conn) != CONNECTION_OK) {
    // A failed connection is still an object that holds the reason and has to be freed; the
    // message is copied out before that.
    IoStatus failed = IoStatus::Fail(FirstLine(PQerrorMessage(conn)));
    PQfinish(conn);
    return {failed, nullptr};
  }
  // Notices (such as "relation already exists, skipping") are not the player's business.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return {IoStatus::Ok(), std::make_unique<PostgresDatabase>(conn)};
}

}  // namespace vondalix::server
