#include "ui/tune.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>

namespace vondalix {
namespace {

// Octave 4, C to B, as the machine's speaker sounds them: close to the just ratios over C.
constexpr double kOctave4[] = {1762, 1982, 1057, 1188, 1321, 1409, 1585};  // A B C D E F G

enum class Articulation { Normal, Legato, Staccato };

double SoundingShare(Articulation articulation) {
  switch (articulation) {
    case Articulation::Legato:
      return 1.0;
    case Articulation::Staccato:
      return 3.0 / 4.0;
    case Articulation::Normal:
      break;
  }
  return 7.0 / 8.0;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  explicit Parser(std::string_view music) {
    for (char c : music) {
      if (c != ' ' && c != '\t') text_ += Upper(c);
    }
  }

  Tune Parse() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c >= 'A' && c <= 'G') {
        Note(c);
      } else if (c == 'O') {
        if (auto n = Number(); n && *n <= 6) octave_ = static_cast<int>(*n);
      } else if (c == '>') {
        if (octave_ < 6) ++octave_;
      } else if (c == '<') {
        if (octave_ > 0) --octave_;
      } else if (c == 'L') {
        if (auto n = Number(); n && *n >= 1 && *n <= 64) length_ = static_cast<int>(*n);
      } else if (c == 'T') {
        if (auto n = Number(); n && *n >= 32 && *n <= 255) tempo_ = static_cast<int>(*n);
      } else if (c == 'P') {
        Pause();
      } else if (c == 'M') {
        Mode();
      }
      // Anything else is skipped.
    }
    return std::move(tune_);
  }

 private:
  // Digits at the cursor, saturated so that no length of digits overflows.
  std::optional<long> Number() {
    if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return std::nullopt;
    long value = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      if (value < 100000) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    return value;
  }

  // A length from 1 to 64 at the cursor, or the current one.
  int Length() {
    auto n = Number();
    return (n && *n >= 1 && *n <= 64) ? static_cast<int>(*n) : length_;
  }

  // Each dot adds half of what the length was.
  double Dots() {
    double factor = 1.0;
    while (pos_ < text_.size() && text_[pos_] == '.') {
      factor *= 1.5;
      ++pos_;
    }
    return factor;
  }

  // A whole note lasts four quarters; a quarter lasts 60 / tempo seconds.
  double LengthMicros(int length, double dots) const {
    return 240'000'000.0 / (static_cast<double>(length) * tempo_) * dots;
  }

  void Note(char letter) {
    double frequency = kOctave4[letter - 'A'] * std::ldexp(1.0, octave_ - 4);
    if (pos_ < text_.size()) {
      if (text_[pos_] == '#' || text_[pos_] == '+') {
        frequency *= std::exp2(1.0 / 12.0);
        ++pos_;
      } else if (text_[pos_] == '-') {
        frequency /= std::exp2(1.0 / 12.0);
        ++pos_;
      }
    }
    const int length = Length();
    const double total = LengthMicros(length, Dots());
    const Micros whole = std::llround(total);
    const Micros sounding = std::llround(total * SoundingShare(articulation_));
    tune_.steps.push_back({frequency, sounding, whole - sounding});
  }

  void Pause() {
    const int length = Length();
    tune_.steps.push_back({0, 0, std::llround(LengthMicros(length, Dots()))});
  }

  void Mode() {
    if (pos_ >= text_.size()) return;
    switch (text_[pos_]) {
      case 'F':
        tune_.play = TunePlay::Foreground;
        break;
      case 'B':
        tune_.play = TunePlay::Background;
        break;
      case 'N':
        articulation_ = Articulation::Normal;
        break;
      case 'L':
        articulation_ = Articulation::Legato;
        break;
      case 'S':
        articulation_ = Articulation::Staccato;
        break;
      default:
        return;  // not a mode: the character is read as a command of its own
    }
    ++pos_;
  }

  std::string text_;
  std::size_t pos_ = 0;
  int octave_ = 4;
  int length_ = 4;
  int tempo_ = 120;
  Articulation articulation_ = Articulation::Normal;
  Tune tune_;
};

}  // namespace

Tune ParseTune(std::string_view music) { return Parser(music).Parse(); }

}  // namespace vondalix
