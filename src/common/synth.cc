#include "common/synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vondalix {
namespace {

// Whether the tone before or after touches this one, so the sound goes on across the edge.
bool Joins(const ScheduledTone& earlier, const ScheduledTone& later) {
  return earlier.start + earlier.duration == later.start;
}

// The two-point polynomial correction of a unit step at phase 0 for a wave that advances
// `step` cycles a sample: it rounds off the step over the sample before and the sample after
// it, removing most of the harmonics that would fold back from above half the sample rate.
double StepCorrection(double phase, double step) {
  if (phase < step) {
    const double t = phase / step;
    return t + t - t * t - 1;
  }
  if (phase > 1 - step) {
    const double t = (phase - 1) / step;
    return t * t + t + t + 1;
  }
  return 0;
}

// A square wave of +1 over the first half cycle and -1 over the second, with band-limited
// edges at phases 0 and 0.5.
double BandLimitedSquare(double phase, double step) {
  const double half = phase < 0.5 ? phase + 0.5 : phase - 0.5;
  return (phase < 0.5 ? 1.0 : -1.0) + StepCorrection(phase, step) - StepCorrection(half, step);
}

}  // namespace

SquareSynth::SquareSynth(int sampleRate) : sampleRate_(sampleRate) {}

void SquareSynth::Render(std::span<const ScheduledTone> tones, std::int64_t firstSample,
                         std::span<std::int16_t> out) {
  const double microsPerSample = 1e6 / sampleRate_;
  const double peak = kAmplitude * 32767;
  std::size_t index = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t =
        static_cast<double>(firstSample + static_cast<std::int64_t>(i)) * microsPerSample;
    while (index < tones.size() &&
           static_cast<double>(tones[index].start + tones[index].duration) <= t) {
      ++index;
    }
    if (index == tones.size() || static_cast<double>(tones[index].start) > t) {
      out[i] = 0;
      continue;
    }
    const ScheduledTone& tone = tones[index];
    double gain = 1.0;
    if (index == 0 || !Joins(tones[index - 1], tone)) {
      gain = std::min(gain, (t - static_cast<double>(tone.start)) / kRamp);
    }
    if (index + 1 == tones.size() || !Joins(tone, tones[index + 1])) {
      gain = std::min(gain, (static_cast<double>(tone.start + tone.duration) - t) / kRamp);
    }
    const double step = tone.frequency / sampleRate_;
    out[i] = static_cast<std::int16_t>(std::lround(BandLimitedSquare(phase_, step) * gain * peak));
    phase_ += step;
    phase_ -= std::floor(phase_);
  }
}

std::vector<std::int16_t> RenderAll(std::span<const ScheduledTone> tones, int sampleRate) {
  Micros end = 0;
  for (const ScheduledTone& tone : tones) end = std::max(end, tone.start + tone.duration);
  std::vector<std::int16_t> samples(
      static_cast<std::size_t>(std::ceil(static_cast<double>(end) * sampleRate / 1e6)));
  SquareSynth(sampleRate).Render(tones, 0, samples);
  return samples;
}

}  // namespace vondalix
