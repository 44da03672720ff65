#include "server/db/database_fame_files.h"

#include <utility>

#include "store/hall_of_fame.h"

namespace vondalix::server {
namespace {

bool IsFame(const std::string& name) { return name == kHallOfFameFile; }

}  // namespace

// Held by the core while it reads, enters and writes the table; letting go enters the result.
class FameLock final : public FileLock {
 public:
  explicit FameLock(DatabaseFameFiles& files) : files_(files) {}
  FameLock(const FameLock&) = delete;
  FameLock& operator=(const FameLock&) = delete;
  ~FameLock() override { files_.EnterExpected(); }

 private:
  DatabaseFameFiles& files_;
};

void DatabaseFameFiles::ExpectResult(GameResult result) {
  std::lock_guard hold(mutex_);
  expected_ = std::move(result);
}

void DatabaseFameFiles::SetResultSource(std::function<std::optional<GameResult>()> source) {
  std::lock_guard hold(mutex_);
  source_ = std::move(source);
}

std::optional<SpoolReport> DatabaseFameFiles::TakeReport() {
  std::lock_guard hold(mutex_);
  return std::exchange(report_, std::nullopt);
}

void DatabaseFameFiles::EnterExpected() {
  std::optional<GameResult> result;
  {
    std::lock_guard hold(mutex_);
    result = std::exchange(expected_, std::nullopt);
  }
  if (!result) return;
  SpoolReport report = spool_.Enter(*result);
  if (report.entered) (void)spool_.Export(*files_);  // a copy: the database keeps the table
  std::lock_guard hold(mutex_);
  report_ = std::move(report);
}

ReadResult DatabaseFameFiles::Read(const std::string& name) {
  if (!IsFame(name)) return files_->Read(name);
  FameTable table = spool_.HallOfFame();
  std::lock_guard hold(mutex_);
  if (table.status.ok) lastTable_ = table.records;
  return {IoStatus::Ok(), true, lastTable_};
}

IoStatus DatabaseFameFiles::CreateIfMissing(const std::string& name) {
  return IsFame(name) ? IoStatus::Ok() : files_->CreateIfMissing(name);
}

IoStatus DatabaseFameFiles::Replace(const std::string& name, const Bytes& bytes) {
  if (!IsFame(name)) return files_->Replace(name, bytes);
  std::lock_guard hold(mutex_);
  if (!expected_) return IoStatus::Fail("the server has no result for this game");
  return IoStatus::Ok();
}

IoStatus DatabaseFameFiles::Remove(const std::string& name) {
  return IsFame(name) ? IoStatus::Fail("the Hall of Fame is the server's database")
                      : files_->Remove(name);
}

LockResult DatabaseFameFiles::TryLockExclusive(const std::string& name) {
  if (!IsFame(name)) return files_->TryLockExclusive(name);
  {
    std::lock_guard hold(mutex_);
    if (!expected_ && source_) expected_ = source_();
  }
  return {LockState::Locked, IoStatus::Ok(), std::make_unique<FameLock>(*this)};
}

GameResult ResultOfGame(const GameSession& session, std::string key, std::string tableId,
                        std::int64_t finishedAt) {
  GameResult result;
  result.key = std::move(key);
  result.tableId = std::move(tableId);
  result.finishedAt = finishedAt;
  const int winner = session.roundState.bestSeat;
  if (winner >= 1 && winner <= kSeatCount) result.winnerName = session.Seat(winner).name;
  result.round = session.round;
  result.playerCount = session.playerCount;
  for (int seat = 1; seat <= session.playerCount && seat <= kSeatCount; ++seat) {
    result.seats.push_back({session.Seat(seat).name, session.Seat(seat).money, std::nullopt});
  }
  return result;
}

}  // namespace vondalix::server
