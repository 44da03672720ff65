/*
 * Stores results with their seats, and keeps the Hall of Fame as rows that are turned into the
 * record file's bytes and back. Enter and ImportHallOfFame each run in one write transaction:
 * lock, read the table, work out the new one, write it whole, commit. The unique result key
 * decides whether a result is new, and a known one changes nothing. The two listing methods differ
 * only in their SQL and share Listed, which adds the seats.
 */
#include "server/db/result_store.h"

#include <map>

#include "store/hall_of_fame.h"
#include "store/record_file.h"

namespace vondalix::server {
namespace {

using namespace fame_record;

IoStatus Failed(const std::string& what, const IoStatus& status) {
  return IoStatus::Fail(what + ": " + status.error);
}

// The table read inside the caller's transaction, as the file's bytes.
FameTable ReadTable(Database& db) {
  // The order of the records is the ranking, and without ORDER BY the rows could come in any
  // order.
  DbRows rows = db.Run("SELECT round, players, name FROM fame_entries ORDER BY position");
  if (!rows.status.ok) return {rows.status, {}};
  Bytes records;
  for (const auto& row : rows.rows) {
    Bytes record(kLength, ' ');
    PutInt16(record, kRoundOffset, AsInt(row[0]));
    PutInt16(record, kPlayerCountOffset, AsInt(row[1]));
    Bytes name = AsBytes(row[2]);
    for (std::size_t i = 0; i < kNameWidth; ++i) {
      // The name has a fixed width in the record: a shorter one is filled with blanks, a longer
      // one is cut.
      record[kNameOffset + i] = i < name.size() ? name[i] : ' ';
    }
    records.insert(records.end(), record.begin(), record.end());
  }
  return {IoStatus::Ok(), std::move(records)};
}

// Replaces the whole table, so it belongs inside a write transaction: between the DELETE and the
// last INSERT the table is incomplete.
IoStatus WriteTable(Database& db, const Bytes& records) {
  if (DbRows cleared = db.Run("DELETE FROM fame_entries"); !cleared.status.ok) {
    return cleared.status;
  }
  // Positions count from 1. Bytes at the end that do not fill a record are left out.
  for (std::size_t at = 0, position = 1; at + kLength <= records.size();
       at += kLength, ++position) {
    const Bytes record(records.begin() + static_cast<std::ptrdiff_t>(at),
                       records.begin() + static_cast<std::ptrdiff_t>(at + kLength));
    const DbValue row[] = {static_cast<std::int64_t>(position),
                           std::int64_t{GetInt16(record, kRoundOffset)},
                           std::int64_t{GetInt16(record, kPlayerCountOffset)},
                           Bytes(record.begin() + kNameOffset, record.end())};
    DbRows written = db.Run(
        "INSERT INTO fame_entries (position, round, players, name) VALUES ($1, $2, $3, $4)", row);
    if (!written.status.ok) return written.status;
  }
  return IoStatus::Ok();
}

Bytes NameBytes(const std::string& name) { return Bytes(name.begin(), name.end()); }

}  // namespace

// Entering the same result again is harmless and gives AlreadyEntered, which is what lets the
// spool repeat a line whose outcome it does not know.
EnterReport DatabaseResultStore::Enter(const GameResult& result) {
  WriteTransaction transaction(db_);
  if (!transaction.begun().ok) return {Failed("cannot begin", transaction.begun())};
  if (db_.dialect() == Dialect::Postgres) {
    // Readers go on; a second writer waits here until the first has committed, and then reads
    // the table with the first one's result in it.
    DbRows locked = db_.Run("LOCK TABLE fame_entries IN EXCLUSIVE MODE");
    if (!locked.status.ok) return {Failed("cannot lock the Hall of Fame", locked.status)};
  }
  const DbValue row[] = {result.key,
                         result.finishedAt,
                         result.tableId,
                         std::int64_t{result.round},
                         std::int64_t{result.playerCount},
                         NameBytes(result.winnerName)};
  // A key that is already there is no error: the insert is skipped and RETURNING gives no row,
  // which is how the code below tells a repeat from a new result.
  DbRows inserted = db_.Run(
      "INSERT INTO results (result_key, finished_at, table_id, round, players, winner) "
      "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (result_key) DO NOTHING RETURNING id",
      row);
  if (!inserted.status.ok) return {Failed("cannot store the result", inserted.status)};
  if (inserted.rows.empty()) {
    IoStatus committed = transaction.Commit();
    return {committed, EnterOutcome::AlreadyEntered};
  }
  const std::int64_t id = AsInt(inserted.rows[0][0]);
  for (std::size_t seat = 0; seat < result.seats.size(); ++seat) {
    const SeatResult& s = result.seats[seat];
    // Seats are numbered from 1 in the order of the vector, and Listed reads them back in that
    // order. A seat without an account is stored as NULL.
    const DbValue seatRow[] = {id, static_cast<std::int64_t>(seat + 1), NameBytes(s.name), s.money,
                               s.accountId ? DbValue(*s.accountId) : DbValue()};
    DbRows stored = db_.Run(
        "INSERT INTO result_seats (result_id, seat, name, money, account_id) "
        "VALUES ($1, $2, $3, $4, $5)",
        seatRow);
    if (!stored.status.ok) return {Failed("cannot store the result", stored.status)};
  }
  // Read after the lock and in the same transaction, so no other writer's result can come between
  // this and the write below and be overwritten.
  FameTable table = ReadTable(db_);
  if (!table.status.ok) return {Failed("cannot read the Hall of Fame", table.status)};
  const Bytes entered =
      TableWithResult(table.records, result.winnerName, result.round, result.playerCount);
  // Equal bytes mean that the result did not change the table, and the rows can stay as they are.
  if (entered != table.records) {
    if (IoStatus written = WriteTable(db_, entered); !written.ok) {
      return {Failed("cannot write the Hall of Fame", written)};
    }
  }
  IoStatus committed = transaction.Commit();
  // If the commit took effect but its answer was lost, a second try finds the key and reports
  // AlreadyEntered.
  if (!committed.ok) return {Failed("cannot commit the result", committed)};
  return {IoStatus::Ok(), EnterOutcome::Entered};
}

// Fills the table only while it is empty. The lock makes a second server wait, and it then sees
// the first one's rows and imports nothing.
EnterReport DatabaseResultStore::ImportHallOfFame(const Bytes& records, bool& imported) {
  imported = false;
  WriteTransaction transaction(db_);
  if (!transaction.begun().ok) return {Failed("cannot begin", transaction.begun())};
  if (db_.dialect() == Dialect::Postgres) {
    DbRows locked = db_.Run("LOCK TABLE fame_entries IN EXCLUSIVE MODE");
    if (!locked.status.ok) return {Failed("cannot lock the Hall of Fame", locked.status)};
  }
  FameTable table = ReadTable(db_);
  if (!table.status.ok) return {Failed("cannot read the Hall of Fame", table.status)};
  // Not a failure: a table with entries is left alone, and less than one record is nothing to
  // import. The status is the commit's, and imported stays false.
  if (!table.records.empty() || records.size() < kLength) return {transaction.Commit()};
  if (IoStatus written = WriteTable(db_, records); !written.ok) {
    return {Failed("cannot write the Hall of Fame", written)};
  }
  IoStatus committed = transaction.Commit();
  imported = committed.ok;
  return {committed};
}

FameTable DatabaseResultStore::HallOfFame() {
  FameTable table = ReadTable(db_);
  if (!table.status.ok) table.status = Failed("cannot read the Hall of Fame", table.status);
  return table;
}

// The statement must select id, result_key, finished_at, table_id, round, players and winner in
// this order, since the columns are read by position.
ResultList DatabaseResultStore::Listed(std::string_view sql, std::span<const DbValue> params) {
  DbRows rows = db_.Run(sql, params);
  if (!rows.status.ok) return {Failed("cannot read the results", rows.status), {}};
  ResultList list;
  // Leads from a result's id to its place in the list, so that the seats find their result while
  // the list keeps the order of the query. The seats take one more query for each result: ten
  // results make eleven.
  std::map<std::int64_t, std::size_t> byId;
  for (const auto& row : rows.rows) {
    GameResult result;
    result.key = AsText(row[1]);
    result.finishedAt = AsInt(row[2]);
    result.tableId = AsText(row[3]);
    result.round = static_cast<int>(AsInt(row[4]));
    result.playerCount = static_cast<int>(AsInt(row[5]));
    result.winnerName = AsText(row[6]);
    byId[AsInt(row[0])] = list.results.size();
    list.results.push_back(std::move(result));
  }
  for (const auto& [id, index] : byId) {
    const DbValue key = id;
    DbRows seats = db_.Run(
        "SELECT name, money, account_id FROM result_seats WHERE result_id = $1 ORDER BY seat",
        std::span(&key, 1));
    if (!seats.status.ok) return {Failed("cannot read the results", seats.status), {}};
    for (const auto& seat : seats.rows) {
      std::optional<std::int64_t> account;
      if (!std::holds_alternative<std::monostate>(seat[2])) account = AsInt(seat[2]);
      list.results[index].seats.push_back({AsText(seat[0]), AsInt(seat[1]), account});
    }
  }
  return list;
}

// Fewest rounds first, then more players, then the earlier game, with the id to settle ties: round
// 8 with four players comes before round 8 with two, and both before round 9.
ResultList DatabaseResultStore::BestResults(int limit) {
  const DbValue params[] = {std::int64_t{limit}};
  return Listed(
      "SELECT id, result_key, finished_at, table_id, round, players, winner FROM results "
      "ORDER BY round, players DESC, finished_at, id LIMIT $1",
      params);
}

// Newest first. The IN keeps a game to one row even if the account held two seats in it, where a
// join would list it twice.
ResultList DatabaseResultStore::ResultsOf(std::int64_t accountId, int limit) {
  const DbValue params[] = {accountId, std::int64_t{limit}};
  return Listed(
      "SELECT id, result_key, finished_at, table_id, round, players, winner FROM results "
      "WHERE id IN (SELECT result_id FROM result_seats WHERE account_id = $1) "
      "ORDER BY finished_at DESC, id DESC LIMIT $2",
      params);
}

IoStatus ExportHallOfFame(ResultStore& store, FileSystem& files) {
  FameTable table = store.HallOfFame();
  // Returning here leaves the file with its earlier table; a failed read must not replace it with
  // an empty one.
  if (!table.status.ok) return table.status;
  return files.Replace(kHallOfFameFile, table.records);
}

}  // namespace vondalix::server
