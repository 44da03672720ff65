/*
 * Turns presented screens, tones and round markers into JSON lines appended to a sink, with the
 * header line written on construction. Each frame is compared with a kept copy of the last one, so
 * that only changed cells are encoded unless a key frame is due. The time that opens a line is
 * clamped so that it never runs backwards, and the first failed append silences the writer for
 * good.
 */
#include "server/recording/replay_writer.h"

#include <algorithm>
#include <cstdio>

namespace vondalix::server {
namespace {

// The colours come from the first cell alone, so the caller must pass a span of one colour. `out`
// must not be empty: its last character is '[' only before the first run, which is how the comma
// is placed.
void AppendRun(std::string& out, const Screen& screen, int row, int first, int last) {
  const Cell& cell = screen.At(row, first);
  if (out.back() != '[') out += ", ";
  out += "[" + std::to_string(row) + ", " + std::to_string(first) + ", " + std::to_string(cell.fg) +
         ", " + std::to_string(cell.bg) + ", \"";
  for (int column = first; column <= last; ++column) {
    AppendJsonEscaped(out, screen.At(row, column).ch);
  }
  out += "\"]";
}

bool SameColours(const Cell& a, const Cell& b) { return a.fg == b.fg && a.bg == b.bg; }

}  // namespace

ReplayWriter::ReplayWriter(RecordingSink& sink, Micros start, std::int64_t timestamp)
    : sink_(sink), start_(start) {
  Write("{\"replay\": " + std::to_string(kReplayFormatVersion) +
        ", \"width\": " + std::to_string(kColumns) + ", \"height\": " + std::to_string(kRows) +
        ", \"timestamp\": " + std::to_string(timestamp) + "}\n");
}

void ReplayWriter::Write(const std::string& line) {
  if (failed()) return;
  IoStatus written = sink_.Append(line);
  if (!written.ok) failure_ = written.error.empty() ? "it cannot be written" : written.error;
}

Micros ReplayWriter::Since(Micros at) {
  // An event stamped 5 s after one at 7 s is written at 7 s.
  last_ = std::max(last_, at - start_);
  return last_;
}

void ReplayWriter::Frame(Micros at, const Screen& screen) {
  if (failed()) return;
  // With no previous frame this is a key frame, so `previous_` is not dereferenced below while it
  // is empty.
  const bool key = keyNext_ || !previous_;
  if (!key && *previous_ == screen) return;
  std::string line = "{\"t\": " + JsonSeconds(Since(at)) +
                     ", \"key\": " + (key ? "true" : "false") + ", \"runs\": [";
  for (int row = 1; row <= kRows; ++row) {
    int column = 1;
    while (column <= kColumns) {
      const bool changed = key || previous_->At(row, column) != screen.At(row, column);
      if (!changed) {
        ++column;
        continue;
      }
      int end = column;
      // Changed cells 3, 4 and 6 of one colour give the runs 3-4 and 6, as the unchanged cell 5
      // ends the first.
      while (end < kColumns && SameColours(screen.At(row, end + 1), screen.At(row, column)) &&
             (key || previous_->At(row, end + 1) != screen.At(row, end + 1))) {
        ++end;
      }
      AppendRun(line, screen, row, column, end);
      column = end + 1;
    }
  }
  line += "], \"cursor\": [" + std::to_string(screen.cursorRow) + ", " +
          std::to_string(screen.cursorColumn) + ", " + (screen.cursorVisible ? "true" : "false") +
          "]}\n";
  Write(line);
  previous_ = screen;
  keyNext_ = false;
}

void ReplayWriter::Tone(Micros at, const ScheduledTone& tone) {
  if (failed()) return;
  char hz[32];
  (void)std::snprintf(hz, sizeof hz, "%.3f", tone.frequency);
  Write("{\"t\": " + JsonSeconds(Since(at)) + ", \"tone\": [" + hz + ", " +
        JsonSeconds(tone.start - start_) + ", " + JsonSeconds(tone.duration) + ", \"" +
        (tone.kind == ToneKind::Beep ? "beep" : "note") + "\"]}\n");
}

void ReplayWriter::Round(Micros at, int round) {
  if (failed()) return;
  Write("{\"t\": " + JsonSeconds(Since(at)) + ", \"round\": " + std::to_string(round) + "}\n");
  // Set before the call to Frame, which would otherwise return early on an equal screen.
  keyNext_ = true;
  // The key frame comes with the next presented screen; one that is already there is
  // written now, so that the round starts with it even if nothing changes.
  if (previous_) Frame(at, *previous_);
}

}  // namespace vondalix::server
