#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "game/game_session.h"
#include "server/db/result_spool.h"
#include "store/file_system.h"

namespace vondalix::server {

// A table's files as the core sees them, with "kwfame.rdb" standing for the database's Hall
// of Fame, so that the core's own ShowHallOfFame shows it with the game's result entered by
// the game's rule. The host names the game's result first (ExpectResult); it goes to the
// database, through the spool, when the core lets go of the file's lock, whether the table
// changed or not. The core's write of the file is not needed then: the database enters the
// result by the same rule in its own transaction. Without an expected result, that write
// fails, so that the core says the Hall of Fame was not saved rather than lose it. While the
// database cannot be read, the table last read stands for it. Every other file is `files`'s;
// after each result the database took, `files`'s own "kwfame.rdb" is replaced by the
// database's table, for the terminal game and for readers of the file.
class DatabaseFameFiles final : public FileSystem {
 public:
  DatabaseFameFiles(std::shared_ptr<FileSystem> files, ResultSpool& spool)
      : files_(std::move(files)), spool_(spool) {}

  void ExpectResult(GameResult result);
  // Where the result comes from when the core takes the file's lock and none was named: the
  // table's own session at that moment, say (see ResultOfGame).
  void SetResultSource(std::function<std::optional<GameResult>()> source);
  // What became of the last result entered: its notice is for the table's players.
  std::optional<SpoolReport> TakeReport();

  ReadResult Read(const std::string& name) override;
  IoStatus CreateIfMissing(const std::string& name) override;
  IoStatus Replace(const std::string& name, const Bytes& bytes) override;
  IoStatus Remove(const std::string& name) override;
  LockResult TryLockExclusive(const std::string& name) override;
  IoStatus ProbeWritable() override { return files_->ProbeWritable(); }

 private:
  friend class FameLock;
  void EnterExpected();

  std::shared_ptr<FileSystem> files_;
  ResultSpool& spool_;
  std::mutex mutex_;
  std::optional<GameResult> expected_;
  std::function<std::optional<GameResult>()> source_;
  std::optional<SpoolReport> report_;
  Bytes lastTable_;
};

// The result of a decided game as the core enters it: the winner is the seat announced, the
// round's best seat; the round and the number of players as they stand at the end; every seat
// up to the number of players with its money.
GameResult ResultOfGame(const GameSession& session, std::string key, std::string tableId,
                        std::int64_t finishedAt);

}  // namespace vondalix::server
