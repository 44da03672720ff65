#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/clock.h"
#include "ui/console_watcher.h"
#include "ui/screen.h"
#include "ui/tone_sink.h"

namespace vondalix::server {

// What a table shows and sounds, kept for replaying the game: told the screen as presented and
// each tone as queued, on the table's clock, from the table's thread, and the game's events as
// a console watcher. A recording that stops never stops the game: it leaves a notice instead.
class TableRecorder : public ConsoleWatcher {
 public:
  virtual void Presented(const Screen& screen, Micros now) = 0;
  virtual void Sounded(const ScheduledTone& tone, Micros now) = 0;
  // The one line every participant is told once the recording has stopped; empty until then.
  virtual std::string Notice() const = 0;
  // The table's end: what is held is written, and the recording listed.
  virtual void Finish(Micros now) = 0;
  // Whose the recording is: the table's id and the account that hosts it, before the table's
  // thread starts.
  virtual void Hosted(const std::string& /*tableId*/, std::optional<std::int64_t> /*host*/) {}
  // An account took a seat (the host's too), from any thread: it may see the recording.
  virtual void Seated(std::int64_t /*account*/) {}
};

}  // namespace vondalix::server
