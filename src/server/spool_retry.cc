/*
 * Runs one thread that retries the results left in the spool. The constructor opens an inotify
 * watch and an eventfd for it; Run sleeps in poll on both, and a write of the spool file, or
 * results already left at the start, sets a deadline after which Drain is called. A Drain that
 * leaves results sets the next deadline. The destructor wakes the thread through the eventfd and
 * joins it before closing the descriptors.
 */
#include "server/spool_retry.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace vondalix::server {
namespace {

using Steady = std::chrono::steady_clock;

// Whether the inotify events read name the spool as written (replaced or closed after a write).
bool SpoolWritten(int fd) {
  bool written = false;
  alignas(inotify_event) std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) return written;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      if (event->len > 0 && std::strcmp(event->name, kResultSpoolFile) == 0) written = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

SpoolRetry::SpoolRetry(ResultSpool& spool, const std::string& folder, Micros every, bool waiting)
    : spool_(spool),
      every_(std::max<Micros>(every, 1000)),
      watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // Without a watch, results still wait for the next result or the next start, as before.
  if (watch_ >= 0 &&
      ::inotify_add_watch(watch_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    ::close(watch_);
    watch_ = -1;
  }
  if (stop_ >= 0) thread_ = std::thread([this, waiting] { Run(waiting); });
}

SpoolRetry::~SpoolRetry() {
  if (thread_.joinable()) {
    // Nothing reads the eventfd, so it stays readable: a stop asked for during Drain is seen at
    // the next poll.
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (watch_ >= 0) ::close(watch_);
  if (stop_ >= 0) ::close(stop_);
}

void SpoolRetry::Run(bool waiting) {
  Steady::time_point due = Steady::now() + std::chrono::microseconds(every_);
  for (;;) {
    int timeout = -1;
    if (waiting) {
      // Rounded up: with 0.4 ms left, rounding down would give poll a timeout of 0 and spin until
      // the deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Steady::now());
      timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
    }
    pollfd fds[2] = {{stop_, POLLIN, 0}, {watch_, POLLIN, 0}};
    const int ready = ::poll(fds, watch_ >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) return;
    if ((fds[0].revents & POLLIN) != 0) return;
    // SpoolWritten stands before !waiting so that the events are read even during a wait; left
    // unread, they would make poll return at once.
    if (watch_ >= 0 && (fds[1].revents & POLLIN) != 0 && SpoolWritten(watch_) && !waiting) {
      // Just written because the database failed: the next try comes after a while.
      waiting = true;
      due = Steady::now() + std::chrono::microseconds(every_);
    }
    if (waiting && Steady::now() >= due) {
      waiting = spool_.Drain().waiting > 0;
      due = Steady::now() + std::chrono::microseconds(every_);
    }
  }
}

}  // namespace vondalix::server
