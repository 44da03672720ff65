#pragma once

#include <string>
#include <thread>

#include "server/db/result_spool.h"
#include "ui/clock.h"

namespace vondalix::server {

// Enters the results that wait in the spool once the database takes them again, without a
// restart and without a new result to carry them. Its thread sleeps in poll(2) on an inotify
// watch of the data folder, with no timeout while nothing waits: when the spool is written it
// tries again every `every` until the spool is empty. An idle server spends nothing on it.
class SpoolRetry {
 public:
  // `waiting`: whether results wait already (the start's own attempt left some).
  SpoolRetry(ResultSpool& spool, const std::string& folder, Micros every, bool waiting);
  ~SpoolRetry();
  SpoolRetry(const SpoolRetry&) = delete;
  SpoolRetry& operator=(const SpoolRetry&) = delete;

 private:
  void Run(bool waiting);

  ResultSpool& spool_;
  Micros every_;
  int watch_ = -1;  // the inotify descriptor
  int stop_ = -1;   // an eventfd
  std::thread thread_;
};

}  // namespace vondalix::server
