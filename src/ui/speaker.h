#pragma once

#include <deque>
#include <string_view>

#include "ui/clock.h"
#include "ui/tone_sink.h"

namespace vondalix {

// Clock ticks that Pause waits for a number of seconds: round(seconds x 18.2065).
int PauseTicks(double seconds);

// The one-voice speaker and the pauses. Tones go into a queue with its own schedule on the
// clock, so the game's timing is the same whether or not the sink makes any sound.
class Speaker {
 public:
  // The queue holds this many tones not yet sounded; Tone waits while it is full.
  static constexpr int kQueueSize = 32;

  Speaker(Clock& clock, Waiter& waiter, ToneSink& sink);

  // Queues a tone; duration in ticks, rounded to the nearest 1/32 tick and at least 1/32.
  void Tone(double frequency, double ticks);
  // Queues 800 Hz for 4.5 ticks and returns 8 ticks after the call.
  void Beep();
  // Plays a music string ("mf" and the notes A to G; blanks skipped; either case). In
  // foreground play, returns when every queued note has sounded.
  void PlayTune(std::string_view music);
  // Waits PauseTicks(seconds) ticks. Queued tones go on sounding.
  void Pause(double seconds);

 private:
  Clock& clock_;
  Waiter& waiter_;
  ToneSink& sink_;
};

}  // namespace vondalix
