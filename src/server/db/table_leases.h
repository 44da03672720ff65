#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/db/database.h"

namespace vondalix::server {

// How long a lease lasts unless renewed, by default: a table whose server has not renewed it
// for this long has lapsed, and another server may take it over.
inline constexpr std::int64_t kLeaseLength = 15'000'000;

enum class TableState { Held, Resumable, Ended, Unknown };

struct TableRecord {
  std::string tableId;
  bool isPublic = false;
  std::optional<std::int64_t> hostAccount;
  std::string serverId;  // the last holder
  TableState state = TableState::Unknown;
  std::optional<Bytes> checkpoint;  // the saved-game file at the last round
  int checkpointRound = 0;
};

// The tables of servers that share one database, each held by one server on a lease. Times
// are the servers' wall clocks in microseconds since 1970 (kept in step by NTP); every
// change is one statement, so two servers never both hold a table. Not shared between
// threads.
class TableLeases {
 public:
  TableLeases(Database& db, std::string serverId, std::int64_t leaseLength = kLeaseLength)
      : db_(db), serverId_(std::move(serverId)), leaseLength_(leaseLength) {}

  // A new table, held by this server.
  IoStatus Open(const std::string& tableId, bool isPublic, std::optional<std::int64_t> hostAccount,
                std::int64_t now);
  // Renews every lease this server still holds; a lease that lapsed meanwhile is not taken
  // back (another server may have the table now). The tables this server holds afterwards.
  std::optional<std::vector<std::string>> Renew(std::int64_t now);
  // The game at a round's start, as the game's own saved-game file; refused (false) unless
  // this server holds the table, so that a server that lost it stops writing.
  bool Checkpoint(const std::string& tableId, int round, const Bytes& savedGame, std::int64_t now);
  // Takes over a lapsed table: one server of those that try gets it, with its checkpoint.
  std::optional<TableRecord> TakeOver(const std::string& tableId, std::int64_t now);
  IoStatus End(const std::string& tableId, std::int64_t now);
  // Lets a held table go at once with the game its server saved as it stopped, so that any
  // server may resume it without waiting for the lease to lapse. False unless held here.
  bool Release(const std::string& tableId, const std::optional<Bytes>& savedGame, std::int64_t now);
  const std::string& serverId() const { return serverId_; }
  // One table, for a link: which server answers it, or that it can be resumed or has ended.
  TableRecord Find(const std::string& tableId, std::int64_t now);
  // Removes every table, of any server, that lapsed (or was let go) and was not resumed, or
  // that ended, at `before` or earlier: its row with its checkpoint, and its links, in one
  // statement. The results of its games stay.
  struct Expired {
    IoStatus status;
    std::vector<std::string> tables;  // the ids removed
  };
  Expired Expire(std::int64_t before);
  // The tables that are held (the lobby's) or resumable, newest first.
  std::vector<TableRecord> Listed(std::int64_t now);

 private:
  static TableRecord FromRow(const std::vector<DbValue>& row, std::int64_t now);

  Database& db_;
  std::string serverId_;
  std::int64_t leaseLength_;
};

}  // namespace vondalix::server
