/*
 * Keeps each table's ownership in its database row: a server id and the time its lease runs out. A
 * server opens a table or takes over a lapsed one, renews the lease while it plays, stores a
 * checkpoint as rounds start, and at last ends or releases it. Each change tests its conditions in
 * the WHERE clause of the statement that makes it, so no earlier read can be out of date. Readers
 * work out the state from the row and the caller's clock; it is not stored.
 */
#include "server/db/table_leases.h"

namespace vondalix::server {
namespace {

// FromRow reads these by position, 0 for table_id to 7 for checkpoint_round, so a change of order
// here needs the same change there.
constexpr char kColumns[] =
    "table_id, public, host_account, server_id, lease_until, ended_at, checkpoint, "
    "checkpoint_round";

}  // namespace

TableRecord TableLeases::FromRow(const std::vector<DbValue>& row, std::int64_t now) {
  TableRecord table;
  table.tableId = AsText(row[0]);
  table.isPublic = AsInt(row[1]) != 0;
  if (!std::holds_alternative<std::monostate>(row[2])) table.hostAccount = AsInt(row[2]);
  table.serverId = AsText(row[3]);
  // The end is tested first, because End leaves lease_until as it was and an ended table may still
  // have lease time left.
  if (!std::holds_alternative<std::monostate>(row[5])) {
    table.state = TableState::Ended;
  } else {
    // A lease that runs out exactly now has lapsed, as in the statements below. Opened at
    // 1,000,000 with the default length, a table is Held at 15,999,999 and Resumable at
    // 16,000,000.
    table.state = AsInt(row[4]) > now ? TableState::Held : TableState::Resumable;
  }
  if (!std::holds_alternative<std::monostate>(row[6])) table.checkpoint = AsBytes(row[6]);
  table.checkpointRound = static_cast<int>(AsInt(row[7]));
  return table;
}

IoStatus TableLeases::Open(const std::string& tableId, bool isPublic,
                           std::optional<std::int64_t> hostAccount, std::int64_t now) {
  // The last value is created_at, by which Listed sorts. No checkpoint is written yet.
  const DbValue row[] = {tableId,
                         std::int64_t{isPublic ? 1 : 0},
                         hostAccount ? DbValue(*hostAccount) : DbValue(),
                         serverId_,
                         now + leaseLength_,
                         now};
  return db_
      .Run(
          "INSERT INTO game_tables (table_id, public, host_account, server_id, lease_until, "
          "created_at) VALUES ($1, $2, $3, $4, $5, $6)",
          row)
      .status;
}

// No value means the database failed; an empty list means this server holds no table any more. A
// caller must keep the two apart.
std::optional<std::vector<std::string>> TableLeases::Renew(std::int64_t now) {
  const DbValue params[] = {now + leaseLength_, serverId_, now};
  DbRows renewed = db_.Run(
      "UPDATE game_tables SET lease_until = $1 WHERE server_id = $2 AND ended_at IS NULL "
      "AND lease_until > $3 RETURNING table_id",
      params);
  if (!renewed.status.ok) return std::nullopt;
  std::vector<std::string> held;
  held.reserve(renewed.rows.size());
  for (const auto& row : renewed.rows) held.push_back(AsText(row[0]));
  return held;
}

// False covers both a database failure and a lost lease. Storing a checkpoint does not lengthen
// the lease; that is left to Renew.
bool TableLeases::Checkpoint(const std::string& tableId, int round, const Bytes& savedGame,
                             std::int64_t now) {
  const DbValue params[] = {savedGame, std::int64_t{round}, tableId, serverId_, now};
  DbRows written = db_.Run(
      "UPDATE game_tables SET checkpoint = $1, checkpoint_round = $2 WHERE table_id = $3 "
      "AND server_id = $4 AND ended_at IS NULL AND lease_until > $5",
      params);
  return written.status.ok && written.changes == 1;
}

// The winner's update moves lease_until past now, so a rival's WHERE no longer matches and it gets
// no row. The old holder's id is not tested: a server can take back its own lapsed table. No value
// also stands for a table that is held, ended or unknown, and for a database failure.
std::optional<TableRecord> TableLeases::TakeOver(const std::string& tableId, std::int64_t now) {
  const DbValue params[] = {serverId_, now + leaseLength_, tableId, now};
  DbRows taken = db_.Run(std::string("UPDATE game_tables SET server_id = $1, lease_until = $2 "
                                     "WHERE table_id = $3 AND ended_at IS NULL AND "
                                     "lease_until <= $4 RETURNING ") +
                             kColumns,
                         params);
  if (!taken.status.ok || taken.rows.empty()) return std::nullopt;
  // RETURNING gives the row after the update, so the record shows this server and the new lease.
  return FromRow(taken.rows[0], now);
}

// The lease time is not tested, so a server may end its table after the lease ran out, as long as
// no other has taken it. The status is also ok when no row matched.
IoStatus TableLeases::End(const std::string& tableId, std::int64_t now) {
  const DbValue params[] = {now, tableId, serverId_};
  return db_
      .Run(
          "UPDATE game_tables SET ended_at = $1, checkpoint = NULL WHERE table_id = $2 "
          "AND server_id = $3 AND ended_at IS NULL",
          params)
      .status;
}

// Setting lease_until to now makes the table Resumable at that same instant; server_id stays as
// the last holder.
bool TableLeases::Release(const std::string& tableId, const std::optional<Bytes>& savedGame,
                          std::int64_t now) {
  // Without a saved game the last round's checkpoint stays.
  std::string sql = "UPDATE game_tables SET lease_until = $1";
  std::vector<DbValue> params = {now, tableId, serverId_};
  if (savedGame) {
    // The saved game has to be the fourth value, after the three above. Parameters bind by number,
    // so $4 may stand before $2 in the text.
    sql += ", checkpoint = $4";
    params.emplace_back(*savedGame);
  }
  // The WHERE clause sees the old lease_until, though $1 is also its new value.
  sql += " WHERE table_id = $2 AND server_id = $3 AND ended_at IS NULL AND lease_until > $1";
  DbRows released = db_.Run(sql, params);
  return released.status.ok && released.changes == 1;
}

// `before` should lie well back from the present: with the current time, a table released a moment
// ago would go before another server could resume it.
TableLeases::Expired TableLeases::Expire(std::int64_t before) {
  // Its links go with it (ON DELETE CASCADE). A table taken over meanwhile holds a lease
  // beyond `before`, and stays.
  const DbValue params[] = {before};
  DbRows removed = db_.Run(
      "DELETE FROM game_tables WHERE (ended_at IS NULL AND lease_until <= $1) OR "
      "ended_at <= $1 RETURNING table_id",
      params);
  Expired expired{removed.status, {}};
  expired.tables.reserve(removed.rows.size());
  for (const auto& row : removed.rows) expired.tables.push_back(AsText(row[0]));
  return expired;
}

// An id without a row and a failed query look alike: state Unknown, with just the id filled in.
TableRecord TableLeases::Find(const std::string& tableId, std::int64_t now) {
  const DbValue params[] = {tableId};
  DbRows rows =
      db_.Run(std::string("SELECT ") + kColumns + " FROM game_tables WHERE table_id = $1", params);
  if (!rows.status.ok || rows.rows.empty()) {
    TableRecord unknown;
    unknown.tableId = tableId;
    return unknown;
  }
  return FromRow(rows.rows[0], now);
}

std::vector<TableRecord> TableLeases::Listed(std::int64_t now) {
  DbRows rows = db_.Run(std::string("SELECT ") + kColumns +
                        " FROM game_tables WHERE ended_at IS NULL ORDER BY created_at DESC, "
                        "table_id");
  std::vector<TableRecord> tables;
  for (const auto& row : rows.rows) {
    TableRecord table = FromRow(row, now);
    // A table that lapsed before its first round has nothing to resume.
    if (table.state == TableState::Held || table.checkpoint) tables.push_back(std::move(table));
  }
  return tables;
}

}  // namespace vondalix::server
