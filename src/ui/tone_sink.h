#pragma once

#include "ui/clock.h"

namespace vondalix {

enum class ToneKind { Note, Beep };

// One tone of the speaker's queue, placed on the Clock's monotonic timeline.
struct ScheduledTone {
  double frequency = 0;  // Hz
  Micros start = 0;
  Micros duration = 0;
  ToneKind kind = ToneKind::Note;
  bool operator==(const ScheduledTone&) const = default;
};

// Makes the tones heard. The speaker keeps the schedule; a sink only sounds it, never blocks,
// and may stay silent.
class ToneSink {
 public:
  virtual ~ToneSink() = default;
  virtual void Play(const ScheduledTone& tone) = 0;
};

}  // namespace vondalix
