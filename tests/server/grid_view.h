#pragma once

// A participant of a test's own, joined to a table in the same process: it keeps the grid it is
// shown, its status line and whether the table let go of it, for the test to wait on.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/participant.h"
#include "ui/screen.h"

namespace vondalix::server::testing {

class GridView final : public Participant {
 public:
  void ShowGrid(const Screen& screen, std::uint64_t) override {
    std::lock_guard lock(mutex_);
    screen_ = screen;
    changed_.notify_all();
  }
  void ChangeGrid(const GridChange& change) override {
    std::lock_guard lock(mutex_);
    for (const CellChange& cell : change.cells) screen_.cells[cell.index] = cell.cell;
    changed_.notify_all();
  }
  void PlayTone(const ToneEvent&) override {}
  void ShowStatus(const std::string& line) override {
    std::lock_guard lock(mutex_);
    status_ = line;
    changed_.notify_all();
  }
  void Narrate(const NarrationLine&) override {}
  void End(Ending, const std::string&) override {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  std::string Status() {
    std::lock_guard lock(mutex_);
    return status_;
  }
  std::string Row(int row) {
    std::lock_guard lock(mutex_);
    return RowOf(row);
  }
  // Each waits (30 s at most, a safety net) until what it asks holds; `met` is asked of the
  // status line and whether the table let go.
  template <typename Met>
  bool WaitFor(Met met) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return met(status_, ended_); });
  }
  bool WaitForStatus(const std::string& part) {
    return WaitFor(
        [&](const std::string& status, bool) { return status.find(part) != std::string::npos; });
  }
  bool WaitForRow(int row, const std::string& part) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return RowOf(row).find(part) != std::string::npos; });
  }

 private:
  std::string RowOf(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column)
      text += static_cast<char>(screen_.cells[(row - 1) * 80 + column].ch);
    return text;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Screen screen_;
  std::string status_;
  bool ended_ = false;
};

}  // namespace vondalix::server::testing
