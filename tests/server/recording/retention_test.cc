// The retention's runs: at the start and then once a day on its clock, each removing what has
// grown too old by then; and a stop that ends its wait.

#include "server/recording/retention.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "server/recording/memory_recording_files.h"

namespace vondalix::server {
namespace {

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kStart = 1'800'000'000;
constexpr auto kDeadline = std::chrono::seconds(60);  // a safety net only

// A clock the test moves: each wait is kept, for the test to see when it is due.
class StepRetentionClock final : public RetentionClock {
 public:
  std::int64_t Seconds() override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  bool WaitUntil(std::int64_t seconds) override {
    std::unique_lock lock(mutex_);
    waits_.push_back(seconds);
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopped_ || now_ >= seconds; });
    return !stopped_;
  }
  void Stop() override {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  void Set(std::int64_t now) {
    std::lock_guard lock(mutex_);
    now_ = now;
    changed_.notify_all();
  }
  // The times waited for, once there are `count`.
  std::vector<std::int64_t> Waits(std::size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, kDeadline, [&] { return waits_.size() >= count; }));
    return waits_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t now_ = kStart;
  std::vector<std::int64_t> waits_;
  bool stopped_ = false;
};

// The reports told, for the test to wait on.
struct Told {
  void Tell(const PruneReport& report) {
    std::lock_guard lock(mutex);
    reports.push_back(report);
    changed.notify_all();
  }
  std::vector<PruneReport> Reports(std::size_t count) {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, kDeadline, [&] { return reports.size() >= count; }));
    return reports;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PruneReport> reports;
};

std::string Record(Recordings& recordings, std::int64_t started) {
  Recordings::Begun begun = recordings.Begin("host", started);
  EXPECT_TRUE(begun.cast->Append("cast").ok);
  EXPECT_TRUE(recordings.Finish(begun.id, 1, 1, "Ann").ok);
  return begun.id;
}

TEST(RecordingRetentionRunTest, RunsAtTheStartAndThenDailyRemovingWhatHasGrownOld) {
  MemoryRecordingFiles files;
  Recordings recordings(files, Counting());
  const std::string old = Record(recordings, kStart - 100 * kDay);
  const std::string nearly = Record(recordings, kStart - 90 * kDay + kDay / 2);
  const std::string recent = Record(recordings, kStart - kDay);
  StepRetentionClock clock;
  Told told;
  RecordingRetention retention(recordings, {90 * kDay, 0}, clock,
                               [&told](const PruneReport& report) { told.Tell(report); });
  EXPECT_EQ(told.Reports(1).at(0).removed, std::vector<std::string>{old});
  EXPECT_EQ(clock.Waits(1), std::vector<std::int64_t>{kStart + kDay});
  // A day on, the next has grown too old.
  clock.Set(kStart + kDay);
  EXPECT_EQ(told.Reports(2).at(1).removed, std::vector<std::string>{nearly});
  EXPECT_EQ(clock.Waits(2), (std::vector<std::int64_t>{kStart + kDay, kStart + 2 * kDay}));
  // A clock that jumps past several days runs once, then keeps to the start's time of day.
  clock.Set(kStart + 5 * kDay + 100);
  EXPECT_TRUE(told.Reports(3).at(2).removed.empty());
  EXPECT_EQ(clock.Waits(3).back(), kStart + 6 * kDay);
  EXPECT_TRUE(recordings.Find(recent, {}));
}

TEST(RecordingRetentionRunTest, NoBoundsRunNothingAndAStopEndsTheMachinesWait) {
  MemoryRecordingFiles files;
  Recordings recordings(files, Counting());
  const std::string old = Record(recordings, kStart - 1000 * kDay);
  {
    StepRetentionClock clock;
    RecordingRetention none(recordings, {0, 0}, clock,
                            [](const PruneReport&) { ADD_FAILURE() << "a run without bounds"; });
  }
  EXPECT_TRUE(recordings.Find(old, {}));
  // The machine's clock: its first run, then its destruction ends the day's wait.
  SystemRetentionClock clock;
  Told told;
  {
    RecordingRetention retention(recordings, {90 * kDay, 0}, clock,
                                 [&told](const PruneReport& report) { told.Tell(report); });
    EXPECT_EQ(told.Reports(1).at(0).removed, std::vector<std::string>{old});
  }
  EXPECT_EQ(told.reports.size(), 1u);
}

TEST(RecordingRetentionRunTest, TheLogLineSaysWhatWasRemovedOrWhyNot) {
  PruneReport none;
  EXPECT_EQ(RetentionLine(none), "");
  PruneReport removed;
  removed.removed = {"a", "b"};
  removed.bytesRemoved = 3 * 1024 * 1024 / 2;
  EXPECT_EQ(RetentionLine(removed), "removed 2 old recordings (1.5 MB)");
  removed.removed = {"a"};
  EXPECT_EQ(RetentionLine(removed), "removed 1 old recording (1.5 MB)");
  PruneReport failed;
  failed.status = IoStatus::Fail("No space left on device");
  EXPECT_EQ(RetentionLine(failed),
            "old recordings cannot be removed: the index cannot be written: No space left on "
            "device");
}

}  // namespace
}  // namespace vondalix::server
