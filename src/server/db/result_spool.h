#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/db/result_store.h"
#include "store/file_system.h"

namespace vondalix::server {

inline constexpr char kResultSpoolFile[] = "results.spool";
// Lines of the spool that cannot be read are moved here, never dropped.
inline constexpr char kRejectedSpoolFile[] = "results.spool.rejected";

// A result as one line of the spool (without its newline); every field is plain ASCII.
std::string EncodeSpoolLine(const GameResult& result);
std::optional<GameResult> DecodeSpoolLine(const std::string& line);

struct SpoolReport {
  IoStatus status;            // ok when nothing is lost: entered, or waiting in the spool
  bool entered = false;       // this result is in the database now
  std::size_t waiting = 0;    // results left in the spool
  std::string notice;         // for the players, when the result waits or could not be kept
  std::string databaseError;  // why the database took no more, when it did not take all
};

// Results that the database could not take wait in the spool file, in `files` (the server's
// data folder), and are entered in order, before any newer one, once it can. Each result has
// its key, so a result entered just before a crash is not entered twice. Safe to share
// between threads.
class ResultSpool {
 public:
  ResultSpool(ResultStore& store, FileSystem& files) : store_(store), files_(files) {}

  // Enters the results waiting in the spool, then this one; whatever the database does not
  // take waits in the spool.
  SpoolReport Enter(const GameResult& result);
  // Enters the waiting results, in order, as far as the database takes them.
  SpoolReport Drain();
  // The store's Hall of Fame, read under the same lock as the entries.
  FameTable HallOfFame();
  // Writes it as "kwfame.rdb" into `files` (ExportHallOfFame), under the same lock.
  IoStatus Export(FileSystem& files);

 private:
  SpoolReport Run(const std::optional<GameResult>& result);

  std::mutex mutex_;
  ResultStore& store_;
  FileSystem& files_;
};

}  // namespace vondalix::server
