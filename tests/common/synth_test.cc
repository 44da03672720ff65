#include "common/synth.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <vector>

#include "support/spectrum.h"

namespace vondalix {
namespace {

constexpr int kRate = 48000;
constexpr int kPeak = 8192;  // a quarter of full scale, rounded

// Sign changes among the samples from `first` to `last` (exclusive), ignoring zeros.
int Crossings(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t last) {
  int crossings = 0;
  int previous = 0;
  for (std::size_t i = first; i < last; ++i) {
    const int sign = (samples[i] > 0) - (samples[i] < 0);
    if (sign != 0 && previous != 0 && sign != previous) ++crossings;
    if (sign != 0) previous = sign;
  }
  return crossings;
}

std::size_t Sample(Micros t) { return static_cast<std::size_t>(t * kRate / 1'000'000); }

TEST(SquareSynthTest, SquareWaveAtTheToneFrequencyAndModerateVolume) {
  for (double frequency : {45.0, 800.0, 1057.0, 1982.0}) {
    const ScheduledTone tones[] = {{frequency, 0, 1'000'000, ToneKind::Note}};
    const auto samples = RenderAll(tones, kRate);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kRate));
    EXPECT_NEAR(Crossings(samples, 0, samples.size()), 2 * frequency, 2) << frequency;
    int loudest = 0;
    for (std::int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    EXPECT_NEAR(loudest, kPeak, 2) << frequency;
  }
}

TEST(SquareSynthTest, SoundsForTheToneLengthWithRampsAtBothEnds) {
  const Micros start = 100'000;
  const Micros length = 437'500;
  const ScheduledTone tones[] = {{1057, start, length, ToneKind::Note}};
  const auto samples = RenderAll(tones, kRate);
  EXPECT_EQ(samples.size(), Sample(start + length));

  std::size_t first = samples.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] != 0) {
      first = std::min(first, i);
      last = i;
    }
  }
  EXPECT_NEAR(static_cast<double>(first), Sample(start), 1);
  EXPECT_NEAR(static_cast<double>(last - first + 1), Sample(length), 2);
  // Within the first and last millisecond the wave is still far below its peak.
  for (std::size_t i = first; i < first + kRate / 1000; ++i)
    EXPECT_LT(std::abs(samples[i]), kPeak / 2);
  for (std::size_t i = last - kRate / 1000; i <= last; ++i)
    EXPECT_LT(std::abs(samples[i]), kPeak / 2);
  EXPECT_EQ(std::abs(samples[Sample(start + length / 2)]), kPeak);
}

TEST(SquareSynthTest, SilenceBetweenTonesAndNoDipBetweenJoinedTones) {
  const ScheduledTone tones[] = {
      {1585, 0, 100'000, ToneKind::Note},
      {1409, 150'000, 100'000, ToneKind::Note},  // after a gap
      {1321, 250'000, 100'000, ToneKind::Note},  // joined to the one before
  };
  const auto samples = RenderAll(tones, kRate);
  for (std::size_t i = Sample(100'000); i < Sample(150'000); ++i) ASSERT_EQ(samples[i], 0) << i;
  // Across the joint the wave keeps its full height. Only the two samples around each edge,
  // which the edge rounds off, fall short of it.
  const auto sign = [&](std::size_t i) { return (samples[i] > 0) - (samples[i] < 0); };
  for (std::size_t i = Sample(240'000); i < Sample(260'000); ++i) {
    if (sign(i - 1) == sign(i) && sign(i) == sign(i + 1)) {
      ASSERT_EQ(std::abs(samples[i]), kPeak) << i;
    }
  }
  EXPECT_NEAR(Crossings(samples, Sample(250'000), Sample(340'000)), 2 * 1321 * 0.09, 2);
}

TEST(SquareSynthTest, RenderingInPiecesMatchesRenderingAtOnce) {
  // Back-to-back sweep tones with frequencies that do not divide the sample rate.
  std::vector<ScheduledTone> tones;
  tones.reserve(41);
  for (int i = 0; i < 41; ++i)
    tones.push_back({540.0 + 9 * i, i * Micros{5149}, 5149, ToneKind::Note});
  const auto whole = RenderAll(tones, kRate);

  SquareSynth synth(kRate);
  std::vector<std::int16_t> pieces(whole.size());
  for (std::size_t at = 0; at < pieces.size(); at += 241) {
    const std::size_t count = std::min<std::size_t>(241, pieces.size() - at);
    synth.Render(tones, static_cast<std::int64_t>(at), std::span(pieces).subspan(at, count));
  }
  EXPECT_EQ(pieces, whole);
}

// A naive square wave folds its harmonics above half the sample rate back into the audible band
// as inharmonic buzz. Frequencies that divide the sample rate (800, 2000 Hz) are left out:
// their aliases land on harmonics and would hide the fault.
TEST(SquareSynthTest, NothingButHarmonicsAboveTheNoiseFloor) {
  constexpr Micros kLength = 1'400'000;
  constexpr std::size_t kDropped = kRate / 100;  // 10 ms at each end, past the ramps
  constexpr int kHarmonicBins = 6;
  struct Band {
    double highHz;
    double minimumDb;
  };
  constexpr Band kBands[] = {{5000, 60}, {24000, 30}};
  for (double frequency : {45.0, 70.0, 540.0, 549.0, 900.0, 1057.0, 1762.0}) {
    const ScheduledTone tones[] = {{frequency, 0, kLength, ToneKind::Note}};
    const auto samples = RenderAll(tones, kRate);
    const auto kept = std::span(samples).subspan(kDropped, samples.size() - 2 * kDropped);
    const auto magnitudes = testing::WindowedMagnitudes(kept, std::bit_ceil(kept.size()));
    for (const Band& band : kBands) {
      const auto worst = testing::StrongestSpuriousPeak(magnitudes, kRate, frequency, 20,
                                                        band.highHz, kHarmonicBins);
      EXPECT_GE(worst.belowFundamentalDb, band.minimumDb)
          << frequency << " Hz: a peak at " << worst.hz << " Hz up to " << band.highHz << " Hz";
    }
  }
}

TEST(SquareSynthTest, NothingToPlayIsSilence) {
  SquareSynth synth(kRate);
  std::vector<std::int16_t> out(480, 1);
  synth.Render({}, 1000, out);
  EXPECT_EQ(out, std::vector<std::int16_t>(480, 0));
}

}  // namespace
}  // namespace vondalix
