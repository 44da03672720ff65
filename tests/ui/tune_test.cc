/*
 * Feeds music strings to ParseTune and compares the resulting steps, each a frequency with a
 * sounding time and a silence in microseconds. Most tests are tables of strings and expected steps
 * run through one helper, and the last checks the play mode of the tune as a whole. Settings such
 * as octave, length and tempo carry over from note to note within a string.
 */
#include "ui/tune.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vondalix {
namespace {

constexpr Micros kQuarter = 500'000;
const double kSemitone = std::exp2(1.0 / 12.0);

// A note of `length` microseconds in normal articulation.
TuneStep Normal(double frequency, Micros length = kQuarter) {
  return {frequency, length * 7 / 8, length - length * 7 / 8};
}

struct TuneCase {
  std::string music;
  std::vector<TuneStep> steps;
};

void ExpectSteps(const TuneCase& c) {
  const Tune tune = ParseTune(c.music);
  // A wrong count ends this call before the loop can index past the parsed steps; the caller's
  // remaining cases still run.
  ASSERT_EQ(tune.steps.size(), c.steps.size()) << c.music;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    EXPECT_NEAR(tune.steps[i].frequency, c.steps[i].frequency, 1e-6) << c.music << " #" << i;
    EXPECT_EQ(tune.steps[i].sounding, c.steps[i].sounding) << c.music << " #" << i;
    EXPECT_EQ(tune.steps[i].silence, c.steps[i].silence) << c.music << " #" << i;
  }
}

TEST(TuneTest, NotesOfOctaveFourInEitherCase) {
  // The f in "mf" belongs to the mode and must not sound as the note F, so "mf" alone gives no
  // steps.
  const TuneCase cases[] = {
      {"CDEFGAB",
       {Normal(1057), Normal(1188), Normal(1321), Normal(1409), Normal(1585), Normal(1762),
        Normal(1982)}},
      {"mf ccdeced",
       {Normal(1057), Normal(1057), Normal(1188), Normal(1321), Normal(1057), Normal(1321),
        Normal(1188)}},
      {"mf ggeage",
       {Normal(1585), Normal(1585), Normal(1321), Normal(1762), Normal(1585), Normal(1321)}},
      {"  c  D ", {Normal(1057), Normal(1188)}},
      {"", {}},
      {"mf", {}},
  };
  for (const auto& c : cases) ExpectSteps(c);
}

TEST(TuneTest, LengthsTempoOctavesAndAccidentals) {
  // Octave shifts stop at the ends: > at octave 6 stays there, and < at 0 likewise. A dot adds
  // half, so P8. is 250,000 + 125,000 of silence.
  const TuneCase cases[] = {
      {"C8", {Normal(1057, 250'000)}},
      {"L2 C D16", {Normal(1057, 1'000'000), Normal(1188, 125'000)}},
      {"C.", {Normal(1057, 750'000)}},
      {"T60 C", {Normal(1057, 1'000'000)}},
      {"O2 C O6 B", {Normal(1057 / 4.0), Normal(1982 * 4.0)}},
      {"O6 > C O0 < C", {Normal(1057 * 4.0), Normal(1057 / 16.0)}},
      {"> c < < c", {Normal(2114), Normal(528.5)}},
      {"C# D+ E-", {Normal(1057 * kSemitone), Normal(1188 * kSemitone), Normal(1321 / kSemitone)}},
      {"P4 C", {{0, 0, kQuarter}, Normal(1057)}},
      {"P8. C", {{0, 0, 375'000}, Normal(1057)}},
      {"ML C MS C MN C", {{1057, kQuarter, 0}, {1057, 375'000, 125'000}, Normal(1057)}},
  };
  for (const auto& c : cases) ExpectSteps(c);
}

TEST(TuneTest, UnknownCharactersAndBadValuesAreSkipped) {
  // A rejected value leaves the previous setting in force, and C99 still sounds, at the default
  // length. The space after \x01 ends the escape, which would otherwise take in the 9.
  const TuneCase cases[] = {
      {"X C ? \x01 9 D", {Normal(1057), Normal(1188)}},
      {"O9 C", {Normal(1057)}},
      {"L0 C L65 D", {Normal(1057), Normal(1188)}},
      {"T10 C T300 C", {Normal(1057), Normal(1057)}},
      {"C99", {Normal(1057)}},
      {"L99999999999999999999999 C", {Normal(1057)}},
      {"MX C", {Normal(1057)}},
      {"C#", {Normal(1057 * kSemitone)}},
      {"M", {}},
      {"O", {}},
  };
  for (const auto& c : cases) ExpectSteps(c);
}

TEST(TuneTest, ForegroundByDefaultBackgroundOnRequest) {
  EXPECT_EQ(ParseTune("ccd").play, TunePlay::Foreground);
  EXPECT_EQ(ParseTune("mb ccd").play, TunePlay::Background);
  EXPECT_EQ(ParseTune("MB c MF d").play, TunePlay::Foreground);
}

}  // namespace
}  // namespace vondalix
