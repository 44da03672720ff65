#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/db/database.h"
#include "store/file_system.h"

namespace vondalix::server {

struct SeatResult {
  std::string name;  // code page 437, as the game holds it
  std::int64_t money = 0;
  std::optional<std::int64_t> accountId;
  bool operator==(const SeatResult&) const = default;
};

// A finished game, as the Hall of Fame and the result rows take it.
struct GameResult {
  std::string key;              // unique to the game: entering the same key again changes nothing
  std::int64_t finishedAt = 0;  // microseconds since 1970
  std::string tableId;
  std::string winnerName;  // code page 437
  int round = 0;           // the round counter at the end, as the Hall of Fame records it
  int playerCount = 0;
  std::vector<SeatResult> seats;  // seats 1 to playerCount
  bool operator==(const GameResult&) const = default;
};

enum class EnterOutcome { Entered, AlreadyEntered };

struct EnterReport {
  IoStatus status;
  EnterOutcome outcome = EnterOutcome::Entered;
};

struct FameTable {
  IoStatus status;
  Bytes records;  // what "kwfame.rdb" holds: the records, best first
};

struct ResultList {
  IoStatus status;
  std::vector<GameResult> results;
};

// Where the server keeps the Hall of Fame and every finished game: a seam beside the core's
// FileSystem.
class ResultStore {
 public:
  virtual ~ResultStore() = default;
  // Enters the result in one transaction: its result row, and the Hall of Fame with it
  // entered and sorted by the game's own rule. A failure changes nothing.
  virtual EnterReport Enter(const GameResult& result) = 0;
  virtual FameTable HallOfFame() = 0;
  // The finished games, fewest rounds first, then most players, then the earliest.
  virtual ResultList BestResults(int limit) = 0;
  // The finished games in which the account held a seat, the latest first.
  virtual ResultList ResultsOf(std::int64_t accountId, int limit) = 0;
};

// The store on a database whose schema is migrated (see migrations.h). The Hall of Fame's rows
// are the records of "kwfame.rdb", each field as stored, so the file can be exported byte for
// byte; the core's TableWithResult enters each result.
class DatabaseResultStore final : public ResultStore {
 public:
  explicit DatabaseResultStore(Database& db) : db_(db) {}
  EnterReport Enter(const GameResult& result) override;
  FameTable HallOfFame() override;
  ResultList BestResults(int limit) override;
  ResultList ResultsOf(std::int64_t accountId, int limit) override;

  // Takes in the records of a "kwfame.rdb" kept before the database (the whole records, as
  // they are) when the database's Hall of Fame is still empty, so that the first result does
  // not start it afresh; true when taken. A table already there is left alone.
  EnterReport ImportHallOfFame(const Bytes& records, bool& imported);

 private:
  ResultList Listed(std::string_view sql, std::span<const DbValue> params);

  Database& db_;
};

// Writes the Hall of Fame as "kwfame.rdb" into `files`, replacing the file at once, for the
// terminal build to read.
IoStatus ExportHallOfFame(ResultStore& store, FileSystem& files);

}  // namespace vondalix::server
