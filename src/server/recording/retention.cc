#include "server/recording/retention.h"

#include <chrono>
#include <cstdio>

namespace vondalix::server {

std::int64_t SystemRetentionClock::Seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool SystemRetentionClock::WaitUntil(std::int64_t seconds) {
  const auto due = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  std::unique_lock lock(mutex_);
  // A clock set back waits the longer; one set forward runs at once.
  stopping_.wait_until(lock, due, [this] { return stopped_; });
  return !stopped_;
}

void SystemRetentionClock::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
}

RecordingRetention::RecordingRetention(Recordings& recordings, RetentionPolicy policy,
                                       RetentionClock& clock,
                                       std::function<void(const PruneReport&)> tell)
    : recordings_(recordings), policy_(policy), clock_(clock), tell_(std::move(tell)) {
  if (policy_.maxAgeSeconds <= 0 && policy_.maxBytes == 0) return;
  // The start's run before anything is served, so that no list names what is going.
  const std::int64_t start = clock_.Seconds();
  RunOnce();
  thread_ = std::thread([this, start] { Run(start); });
}

RecordingRetention::~RecordingRetention() {
  clock_.Stop();
  if (thread_.joinable()) thread_.join();
}

void RecordingRetention::RunOnce() {
  const PruneReport report = recordings_.Prune(policy_, clock_.Seconds());
  if (tell_) tell_(report);
}

void RecordingRetention::Run(std::int64_t start) {
  std::int64_t next = start + kRetentionEvery;
  while (clock_.WaitUntil(next)) {
    RunOnce();
    // Daily at the start's time of day, however long a run took; a clock that jumped days
    // ahead runs once, not once for each day it skipped.
    const std::int64_t now = clock_.Seconds();
    while (next <= now) next += kRetentionEvery;
  }
}

std::string RetentionLine(const PruneReport& report) {
  if (!report.status.ok)
    return "old recordings cannot be removed: the index cannot be written: " + report.status.error;
  if (report.removed.empty()) return {};
  char megabytes[32];
  (void)std::snprintf(megabytes, sizeof megabytes, "%.1f",
                      static_cast<double>(report.bytesRemoved) / (1024.0 * 1024.0));
  return "removed " + std::to_string(report.removed.size()) + " old recording" +
         (report.removed.size() == 1 ? "" : "s") + " (" + megabytes + " MB)";
}

}  // namespace vondalix::server
