#pragma once

#include <string_view>
#include <vector>

#include "ui/clock.h"

namespace vondalix {

// Whether the speaker waits for a tune to end (foreground, "MF") or returns at once ("MB").
enum class TunePlay { Foreground, Background };

// One step of a tune: a note that sounds for `sounding` and is then silent for `silence`, or a
// rest (frequency 0, sounding 0).
struct TuneStep {
  double frequency = 0;  // Hz
  Micros sounding = 0;
  Micros silence = 0;
  bool operator==(const TuneStep&) const = default;
};

struct Tune {
  std::vector<TuneStep> steps;
  TunePlay play = TunePlay::Foreground;
};

// Parses a music string. Blanks are skipped and letters may be in either case. Commands:
// notes A to G with an optional sharp ("#" or "+") or flat ("-"), an optional length (1 to
// 64) and dots (each adds half); "O" octave 0 to 6, ">" and "<" an octave up and down; "L"
// length; "T" tempo 32 to 255 quarter notes a minute; "P" pause; "MF", "MB"; "MN", "ML", "MS"
// (a note sounds 7/8, all or 3/4 of its length). Every tune starts at octave 4, quarter notes,
// tempo 120, normal articulation, foreground. Unknown characters are skipped; a note or pause
// length out of range means the current length, and other values out of range change nothing.
Tune ParseTune(std::string_view music);

}  // namespace vondalix
