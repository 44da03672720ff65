/*
 * Drives the game in tests without real time, keyboard or chance. Waits move the fake clock
 * instead of sleeping, keys and random numbers come from queues filled beforehand, and running out
 * of keys throws so that a test cannot hang. The rest reads back the tones and text that were
 * recorded.
 */
#include "support/fakes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/turn.h"

namespace vondalix::testing {

std::vector<double> FakeClock::WaitTicks() const {
  std::vector<double> ticks;
  for (Micros wait : waits)
    ticks.push_back(std::round(static_cast<double>(wait) / kMicrosPerTick * 100) / 100);
  return ticks;
}

std::optional<Key> ScriptedKeys::WaitKey(std::optional<Micros> deadline) {
  if (endWhen_ && !hungUp_ && endWhen_()) {
    // Cleared before End throws, so the condition ends the program only once.
    endWhen_ = nullptr;
    End(endCause_);
  }
  if (hungUp_) {
    if (!deadline) End(EndCause::HangUp);
    clock_.WaitUntil(*deadline);
    return std::nullopt;
  }
  // Keys typed ahead come before the deadline is looked at and leave the clock where it is.
  if (!typedAhead.empty()) {
    Key key = typedAhead.front();
    typedAhead.pop_front();
    return key;
  }
  // A deadline already past is a look for keys typed ahead, not a wait.
  if (deadline && *deadline <= clock_.now) return std::nullopt;
  // A timed wait never takes from `script`; it runs out in full.
  if (deadline) {
    clock_.WaitUntil(*deadline);
    return std::nullopt;
  }
  if (script.empty()) {
    if (endWhenScriptRunsOut_) End(*std::exchange(endWhenScriptRunsOut_, std::nullopt));
    throw ScriptExhausted{};
  }
  Key key = script.front();
  script.pop_front();
  return key;
}

void ScriptedKeys::End(EndCause cause) {
  ++ends_;
  // Status and signal as the terminal gives them for SIGHUP and SIGINT.
  ProgramEnd end =
      cause == EndCause::HangUp ? ProgramEnd{129, 1, cause, {}} : ProgramEnd{130, 2, cause, {}};
  // Kept before the throw, so later waits know the terminal is gone.
  if (cause == EndCause::HangUp) hungUp_ = end;
  throw end;
}

void ScriptedKeys::Type(std::string_view text) {
  // The cast keeps bytes above 0x7F from becoming negative.
  for (char c : text) Press(Key::Char(static_cast<std::uint8_t>(c)));
}

double FixedRandom::Next() {
  if (values.empty()) return 0;
  double value = values.front();
  values.pop_front();
  return value;
}

// Face 3 gives 2.5 / 6, about 0.417, midway between 2/6 and 3/6 and so clear of rounding at the
// edges.
void FixedRandom::QueueFaces(std::initializer_list<int> faces) {
  // The middle of each face's band.
  for (int face : faces) values.push_back((face - 0.5) / 6.0);
}

Rig::Rig() = default;

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int BeepCount(const Rig& rig) {
  return static_cast<int>(
      std::count_if(rig.tones.tones.begin(), rig.tones.tones.end(),
                    [](const ScheduledTone& tone) { return tone.kind == ToneKind::Beep; }));
}

std::vector<double> NoteFrequencies(const Rig& rig) {
  std::vector<double> notes;
  for (const ScheduledTone& tone : rig.tones.tones) {
    if (tone.kind == ToneKind::Note) notes.push_back(tone.frequency);
  }
  return notes;
}

}  // namespace vondalix::testing
