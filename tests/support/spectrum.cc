/*
 * Turns samples into a magnitude spectrum and searches it for peaks. WindowedMagnitudes weights
 * the samples, runs Fft in place and keeps the lower half of the bins. StrongestSpuriousPeak
 * derives the bin width from the length of that array, so it must be given the whole of it.
 * Magnitudes are not normalised, since the result is a ratio of two of them.
 */
#include "support/spectrum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vondalix::testing {

void Fft(std::vector<std::complex<double>>& data) {
  const std::size_t n = data.size();
  // Bit-reversal order: j counts with its bits mirrored, carrying from the top bit down. For n = 8
  // it runs 4, 2, 6, 1, 5, 3, 7, and i < j swaps each pair once.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  // Twiddles computed directly rather than by repeated multiplication, which drifts by more
  // than the -100 dB this measurement needs to see.
  std::vector<std::complex<double>> twiddles(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) {
    twiddles[k] =
        std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    // Shorter blocks share the full table: n = 8 and length 4 give stride 2, so k = 0 and 1 use
    // twiddles 0 and 2.
    const std::size_t stride = n / length;
    for (std::size_t start = 0; start < n; start += length) {
      for (std::size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> odd = twiddles[k * stride] * data[start + k + length / 2];
        data[start + k + length / 2] = data[start + k] - odd;
        data[start + k] += odd;
      }
    }
  }
}

std::vector<double> WindowedMagnitudes(std::span<const std::int16_t> samples, std::size_t size) {
  constexpr double kA[] = {0.35875, 0.48829, 0.14128, 0.01168};
  std::vector<std::complex<double>> data(size);
  const double span = static_cast<double>(samples.size() - 1);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double x = 2 * std::numbers::pi * static_cast<double>(i) / span;
    const double window =
        kA[0] - kA[1] * std::cos(x) + kA[2] * std::cos(2 * x) - kA[3] * std::cos(3 * x);
    data[i] = window * samples[i];
  }
  Fft(data);
  std::vector<double> magnitudes(size / 2 + 1);
  for (std::size_t i = 0; i < magnitudes.size(); ++i) magnitudes[i] = std::abs(data[i]);
  return magnitudes;
}

SpuriousPeak StrongestSpuriousPeak(std::span<const double> magnitudes, double sampleRate,
                                   double toneHz, double lowHz, double highHz, int harmonicBins) {
  // 513 magnitudes stand for 1024 points, at 44100 Hz about 43.07 Hz a bin.
  const double binHz = sampleRate / (2.0 * static_cast<double>(magnitudes.size() - 1));
  const auto bin = [&](double hz) { return static_cast<std::ptrdiff_t>(std::lround(hz / binHz)); };
  const auto harmonic = [&](std::ptrdiff_t i) {
    // At least 1, so bins near 0 Hz do not pass as a harmonic.
    const double nearest = std::max(1.0, std::round(static_cast<double>(i) * binHz / toneHz));
    return std::abs(static_cast<double>(i) - nearest * toneHz / binHz) <= harmonicBins;
  };
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(magnitudes.size()) - 1;

  double fundamental = 0;
  for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, bin(toneHz) - harmonicBins);
       i <= std::min(last, bin(toneHz) + harmonicBins); ++i) {
    fundamental = std::max(fundamental, magnitudes[static_cast<std::size_t>(i)]);
  }
  // Infinity at 0 Hz is what comes back when no peak qualifies.
  SpuriousPeak worst{std::numeric_limits<double>::infinity(), 0};
  for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(1, bin(lowHz));
       i <= std::min(last - 1, bin(highHz)); ++i) {
    const double m = magnitudes[static_cast<std::size_t>(i)];
    // On a flat top only the first bin passes. Being above its left neighbour also makes m greater
    // than 0, so the division below holds.
    if (m <= magnitudes[static_cast<std::size_t>(i - 1)] ||
        m < magnitudes[static_cast<std::size_t>(i + 1)] || harmonic(i)) {
      continue;
    }
    const double below = 20 * std::log10(fundamental / m);
    if (below < worst.belowFundamentalDb) worst = {below, static_cast<double>(i) * binHz};
  }
  return worst;
}

}  // namespace vondalix::testing
