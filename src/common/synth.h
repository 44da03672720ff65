#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ui/tone_sink.h"

namespace vondalix {

// Renders scheduled tones as a square wave with band-limited edges (so that no harmonic above
// half the sample rate folds back as buzz) into mono 16-bit PCM. Tone times count from the
// start of the stream, whose sample n sounds at n / sampleRate seconds. Sound starting from or
// falling into silence is ramped over a few milliseconds so that nothing clicks; tones that
// follow each other without a gap join without a ramp, the oscillator's phase running on.
class SquareSynth {
 public:
  static constexpr double kAmplitude = 0.25;  // of full scale
  static constexpr Micros kRamp = 3000;

  explicit SquareSynth(int sampleRate);

  // Fills `out` with the samples from `firstSample` on. `tones` are ordered by start and do
  // not overlap (one voice). Successive calls continue the oscillator's phase.
  void Render(std::span<const ScheduledTone> tones, std::int64_t firstSample,
              std::span<std::int16_t> out);

  int sampleRate() const { return sampleRate_; }

 private:
  int sampleRate_;
  double phase_ = 0;  // in cycles, 0 to 1
};

// Renders a whole schedule from sample 0 up to the end of its last tone; for tests and tools.
std::vector<std::int16_t> RenderAll(std::span<const ScheduledTone> tones, int sampleRate);

}  // namespace vondalix
