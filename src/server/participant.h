#pragma once

// What a connection is to a table of the server, for every transport (the page's WebSocket,
// SSH). A transport:
//   1. implements `Participant` for its connection: the table tells it what to show and play;
//   2. calls `Lobby::Join` (lobby.h) with the token or short code the person gave, and keeps
//      the `Attachment` it returns;
//   3. hands every key the person presses to `Attachment::Press`, already decoded into the
//      game's keys (the terminal key decoder, or the page's key table);
//   4. calls `Attachment::Leave` once when the connection drops, and never uses it afterwards.
// The table keeps the seat while its person is away; the same link takes it back.
//
// Threads: the table calls a Participant from its own thread, one call at a time, in order. A
// call must not block and must not call back into the table or the lobby from within: queue
// the work on the connection's own executor. Attachment and Lobby may be called from any
// thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/key_source.h"
#include "ui/screen.h"
#include "ui/tone_sink.h"

namespace vondalix::server {

// Every grid sent carries a version, counted up by one with each change. A participant gets
// the whole grid first (when it joins, and again whenever it takes its seat back), then each
// change on top of the version before it; so every view that shows version v shows the same
// 80x25 cells as every other view of that version.
struct CellChange {
  int index = 0;  // (row - 1) * 80 + (column - 1)
  Cell cell;
  bool operator==(const CellChange&) const = default;
};

struct GridChange {
  std::uint64_t version = 0;
  std::vector<CellChange> cells;  // only the cells that changed since version - 1
  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = false;
  // The page's message for this change, made by the first participant that sends it and the
  // same bytes for the rest of the table's (all on the table's thread).
  mutable std::shared_ptr<const std::string> pageMessage;
};

// A tone to sound `delay` microseconds from when it is received, for `duration`.
struct ToneEvent {
  double frequency = 0;  // Hz
  std::int64_t delay = 0;
  std::int64_t duration = 0;
  ToneKind kind = ToneKind::Note;
};

// A line of the table's narrator (the screen-reader lines), as UTF-8: a whole line, a line
// opened for its answer, or the answer that ends an open line.
enum class LineKind { Said, Asked, Answered };
struct NarrationLine {
  LineKind kind = LineKind::Said;
  std::string text;
};

// Why a participant's connection ends from the table's side.
enum class Ending {
  TakenOver,   // a newer connection took the same seat (or host place)
  TableEnded,  // the game is over, or saved and ended: the text says which
};

// What a link gives: the table's host (who is seat 1, or the person against the computer), one
// seat from 2 to 6, or a watcher's view.
enum class Place { Host, Seat, Watcher };

struct Link {
  Place place = Place::Watcher;
  int seat = 0;       // 2 to 6 for a Seat link
  std::string label;  // "Host", "Watch", "Seat 2" to "Seat 6"
  std::string token;  // 128 random bits, as 32 lowercase hexadecimal digits
  std::string code;   // a short join code, for typing in a terminal
  std::string note;   // the seat's name once given, or "the table has fewer seats"
};

class Participant {
 public:
  virtual ~Participant() = default;
  // The whole grid, at `version`.
  virtual void ShowGrid(const Screen& screen, std::uint64_t version) = 0;
  // The cells changed since the version before `change.version`.
  virtual void ChangeGrid(const GridChange& change) = 0;
  virtual void PlayTone(const ToneEvent& tone) = 0;
  // This participant's own status line, as UTF-8: its place, whose prompt waits, how many
  // watch, who is away, the last key of theirs that was dropped and why.
  virtual void ShowStatus(const std::string& line) = 0;
  virtual void Narrate(const NarrationLine& line) = 0;
  // For the host: the table's links, again whenever a note of theirs changes (the seats
  // named, or fewer seats chosen). Others are never told.
  virtual void ShowLinks(const std::vector<Link>& /*links*/) {}
  // The last call: the table lets go of this participant. `text` is the message to show.
  virtual void End(Ending ending, const std::string& text) = 0;
};

// A connection's hold on its place at a table, from Lobby::Join.
class Attachment {
 public:
  virtual ~Attachment() = default;
  // A key of this participant's. F2 and F3 are answered to this participant alone. A watcher's
  // keys never reach the game.
  virtual void Press(Key key) = 0;
  // The connection dropped (or the participant left): a seat stays, shown as away.
  virtual void Leave() = 0;
};

}  // namespace vondalix::server
