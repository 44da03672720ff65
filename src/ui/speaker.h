#pragma once

#include <deque>
#include <string_view>

#include "ui/clock.h"
#include "ui/tone_sink.h"

namespace vondalix {

// Clock ticks that Pause waits for a number of seconds: round(seconds x 18.2065).
int PauseTicks(double seconds);

// A Tone's duration in ticks: rounded to the nearest 1/32 tick, never below 1/32.
double ToneTicks(double ticks);

// The one-voice speaker and the pauses. Tones go into a queue with its own schedule on the
// clock, so the game's timing is the same whether or not the sink makes any sound. Each tone
// is handed to the sink, with its place on the clock, as soon as it is queued.
class Speaker {
 public:
  // The queue holds this many tones not yet sounded; Tone waits while it is full.
  static constexpr int kQueueSize = 32;

  Speaker(Clock& clock, Waiter& waiter, ToneSink& sink);

  // Queues a tone behind those already queued; duration as ToneTicks gives it.
  void Tone(double frequency, double ticks);
  // Queues 800 Hz for 4.5 ticks and returns 8 ticks after the call.
  void Beep();
  // Plays a music string (see ParseTune). In foreground play, returns when every queued note
  // has sounded; in background play, once the notes are queued.
  void PlayTune(std::string_view music);
  // Waits PauseTicks(seconds) ticks. Queued tones go on sounding.
  void Pause(double seconds);

 private:
  // Waits for room in the queue, then schedules the tone at the end of the queue.
  void Queue(double frequency, Micros duration, ToneKind kind);
  // Forgets the tones that have ended by `now`.
  void Forget(Micros now);

  Clock& clock_;
  Waiter& waiter_;
  ToneSink& sink_;
  std::deque<Micros> queuedEnds_;  // ends of the tones not yet sounded, earliest first
  Micros queueEnd_ = 0;            // when the last queued tone or silence ends
};

}  // namespace vondalix
