#pragma once

// Spectral measurement for tests of the synthesizer: a windowed FFT and the strongest peak
// that is not a harmonic of a tone.

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace vondalix::testing {

// In-place radix-2 FFT; the size of `data` must be a power of two.
void Fft(std::vector<std::complex<double>>& data);

// The magnitudes of bins 0 to size/2 of `samples` under a 4-term Blackman-Harris window,
// zero-padded to `size` points (a power of two, at least the number of samples).
std::vector<double> WindowedMagnitudes(std::span<const std::int16_t> samples, std::size_t size);

// The strongest local maximum of the spectrum between `lowHz` and `highHz` that lies more than
// `harmonicBins` bins from every multiple of `toneHz`, in dB below the tone's own peak
// (a positive number; larger is cleaner).
struct SpuriousPeak {
  double belowFundamentalDb = 0;
  double hz = 0;
};
SpuriousPeak StrongestSpuriousPeak(std::span<const double> magnitudes, double sampleRate,
                                   double toneHz, double lowHz, double highHz, int harmonicBins);

}  // namespace vondalix::testing
