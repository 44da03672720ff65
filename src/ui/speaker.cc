/*
 * Schedules tones one after another on the clock and hands each to the sink at once. Tone, Beep
 * and PlayTune go through Queue, which waits while 32 tones are unfinished. The end time kept in
 * queueEnd_ places later tones behind earlier ones; Pause waits without moving it.
 */
#include "ui/speaker.h"

#include <algorithm>
#include <cmath>

#include "ui/tune.h"

namespace vondalix {
namespace {

constexpr double kBeepFrequency = 800;
constexpr double kBeepTicks = 4.5;
constexpr double kBeepReturnTicks = 8;

}  // namespace

int PauseTicks(double seconds) { return static_cast<int>(std::lround(seconds * kTicksPerSecond)); }

// For 0.01 ticks, 0.32 rounds to 0 and is raised to 1, giving 1/32.
double ToneTicks(double ticks) { return std::max(1.0, std::round(ticks * 32)) / 32; }

Speaker::Speaker(Clock& clock, Waiter& waiter, ToneSink& sink)
    : clock_(clock), waiter_(waiter), sink_(sink) {}

void Speaker::Tone(double frequency, double ticks) {
  Queue(frequency, TicksToMicros(ToneTicks(ticks)), ToneKind::Note);
}

void Speaker::Beep() {
  // Read before Queue, so any wait for room counts towards the 8 ticks.
  const Micros called = clock_.Now();
  Queue(kBeepFrequency, TicksToMicros(kBeepTicks), ToneKind::Beep);
  waiter_.WaitUntil(called + TicksToMicros(kBeepReturnTicks));
}

void Speaker::PlayTune(std::string_view music) {
  const Tune tune = ParseTune(music);
  for (const TuneStep& step : tune.steps) {
    if (step.frequency > 0 && step.sounding > 0) {
      Queue(step.frequency, step.sounding, ToneKind::Note);
    }
    // A silence holds back what follows without being sounded.
    queueEnd_ = std::max(queueEnd_, clock_.Now()) + step.silence;
  }
  // The end includes a closing silence, so foreground play waits that out too.
  if (tune.play == TunePlay::Foreground) waiter_.WaitUntil(queueEnd_);
}

void Speaker::Pause(double seconds) {
  waiter_.WaitUntil(clock_.Now() + TicksToMicros(PauseTicks(seconds)));
}

void Speaker::Queue(double frequency, Micros duration, ToneKind kind) {
  Forget(clock_.Now());
  while (queuedEnds_.size() >= static_cast<std::size_t>(kQueueSize)) {
    waiter_.WaitUntil(queuedEnds_.front());
    Forget(clock_.Now());
  }
  // After an idle spell queueEnd_ is past, so the tone starts now.
  const Micros start = std::max(clock_.Now(), queueEnd_);
  queueEnd_ = start + duration;
  queuedEnds_.push_back(queueEnd_);
  sink_.Play(ScheduledTone{frequency, start, duration, kind});
}

void Speaker::Forget(Micros now) {
  while (!queuedEnds_.empty() && queuedEnds_.front() <= now) queuedEnds_.pop_front();
}

}  // namespace vondalix
