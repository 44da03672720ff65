#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/recording/recording_sink.h"
#include "ui/clock.h"
#include "ui/screen.h"
#include "ui/tone_sink.h"

namespace vondalix::server {

inline constexpr int kReplayFormatVersion = 1;

// What the page needs to replay a game with its own renderer, as JSON lines:
//   {"replay": 1, "width": 80, "height": 25, "timestamp": SECONDS}
//   {"t": SECONDS, "key": true|false, "runs": [[ROW, COLUMN, FG, BG, "BYTES"], ...],
//    "cursor": [ROW, COLUMN, VISIBLE]}
//   {"t": SECONDS, "tone": [HZ, START, DURATION, "note"|"beep"]}
//   {"t": SECONDS, "round": N}
// A frame's runs are the cells that changed since the frame before, as runs of one row and
// one colour; a key frame holds the whole grid. BYTES are code page 437 bytes, each written
// as the character of the same number (0xB0 as "\u00b0"). Every round marker is followed by
// a key frame, so that the page can seek to any round without what came before. Times are
// seconds from the start; a tone's START and DURATION too. A failing sink stops it, as in
// AsciicastWriter.
class ReplayWriter {
 public:
  ReplayWriter(RecordingSink& sink, Micros start, std::int64_t timestamp);

  // The screen as presented; nothing is written when no cell nor the cursor changed.
  void Frame(Micros at, const Screen& screen);
  // A tone as the table queued it at `at` (it may sound later: its START says when).
  void Tone(Micros at, const ScheduledTone& tone);
  void Round(Micros at, int round);

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  void Write(const std::string& line);
  Micros Since(Micros at);

  RecordingSink& sink_;
  Micros start_;
  Micros last_ = 0;
  std::optional<Screen> previous_;  // the last frame written; none before the first
  bool keyNext_ = true;
  std::string failure_;
};

}  // namespace vondalix::server
