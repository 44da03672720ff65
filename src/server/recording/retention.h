#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "server/recording/recordings.h"

namespace vondalix::server {

inline constexpr std::int64_t kRetentionEvery = 86'400;  // seconds: once a day

// The clock the retention runs on: the time in seconds since 1970, and a wait for a time of
// it that Stop ends early.
class RetentionClock {
 public:
  virtual ~RetentionClock() = default;
  virtual std::int64_t Seconds() = 0;
  // Blocks until Seconds() reaches `seconds`; false when stopped first (and from then on).
  virtual bool WaitUntil(std::int64_t seconds) = 0;
  virtual void Stop() = 0;
};

// The machine's time of day.
class SystemRetentionClock final : public RetentionClock {
 public:
  std::int64_t Seconds() override;
  bool WaitUntil(std::int64_t seconds) override;
  void Stop() override;

 private:
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
};

// Keeps the recordings within `policy`: a Prune at the start (in the constructor, before the
// server serves anything), and then once a day on `clock`, on a thread of its own that sleeps
// in between; `tell` hears each run's report. A policy of no bounds runs nothing.
class RecordingRetention {
 public:
  RecordingRetention(Recordings& recordings, RetentionPolicy policy, RetentionClock& clock,
                     std::function<void(const PruneReport&)> tell);
  ~RecordingRetention();
  RecordingRetention(const RecordingRetention&) = delete;
  RecordingRetention& operator=(const RecordingRetention&) = delete;

 private:
  void RunOnce();
  void Run(std::int64_t start);

  Recordings& recordings_;
  RetentionPolicy policy_;
  RetentionClock& clock_;
  std::function<void(const PruneReport&)> tell_;
  std::thread thread_;
};

// The line the server logs of a run, or "" when it removed nothing and nothing failed.
std::string RetentionLine(const PruneReport& report);

}  // namespace vondalix::server
