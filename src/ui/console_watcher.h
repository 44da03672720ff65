#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/key_source.h"

namespace vondalix {

// What the game draws, told as it draws it, for hosts that say the game instead of showing it
// (the narrated modes, a table's screen-reader participants). The drawing functions tell each
// one with Console::Tell; texts are code page 437 bytes, as written to the screen. A seat is 1
// to 6; a seat's name is the session's, which may be empty.
namespace event {

// The title screen: its name line and its notice.
struct Title {
  std::string name;    // "Vondalix"
  std::string notice;  // "This game is intended for ENTERTAINMENT PURPOSES ONLY"
};

// A question answered by one key; the key comes as ConsoleWatcher::KeyTaken. `seat` is the seat
// whose name the text begins with, or 0.
struct Question {
  std::string text;
  int seat = 0;
};

// A message written, on the message line or elsewhere; `seat` as for a Question.
struct Message {
  std::string text;
  int seat = 0;
};

// A seat's roll prompt: `roll` counts the turn's rolls from 1. A person's waits for a key (the
// key comes as KeyTaken); the computer's is a message followed by a pause.
enum class Roller { Person, Computer };
struct RollPrompt {
  std::string text;
  int seat = 0;
  int roll = 1;
  Roller roller = Roller::Person;
};

// A seat's choice prompt ("Ann! Choose lowest number."), answered by one key.
struct ChoicePrompt {
  std::string text;
  int seat = 0;
};

// The dice thrown and shown in the tray, faces in box order.
struct Rolled {
  int seat = 0;
  std::vector<int> faces;
};

// A three set aside ("VONDALIX!"), told once for each three.
struct ThreeSetAside {
  std::string text;
  int seat = 0;
};

// The die a seat set aside; `text` is the message the computer's choice writes, empty for a
// person's, whose key was the answer.
struct DieChosen {
  int seat = 0;
  int value = 0;
  std::string text;
};

struct TrayErased {};

// Five threes in the first roll.
struct PerfectScore {
  std::string text;
  int seat = 0;
};

// The turn cannot beat the round's best score (`bestScore`, held by `bestSeat`).
struct CannotBeat {
  std::string text;
  int seat = 0;
  int bestSeat = 0;
  int bestScore = 0;
};

// The board drawn: its round, bank and ante, and seats 1 to playerCount.
struct BoardShown {
  struct Seat {
    std::string name;
    long money = 0;
  };
  int round = 0;
  long bank = 0;
  long ante = 0;
  std::vector<Seat> seats;
};

// A board cell rewritten. Score is the turn score (0 when a round's scores are cleared); Out
// is the score cell's "--" of a seat below the ante; Eliminated and BackInPlay are the seat's
// "PLAYER ELIMINATED" label written and blanked.
enum class BoardCell { Round, Bank, Ante, Money, Score, Out, Eliminated, BackInPlay };
struct CellChanged {
  BoardCell cell = BoardCell::Round;
  int seat = 0;  // for the seat's cells
  long value = 0;
};

// A round's winner announced, with the money the settlement moves: the antes collected from
// the seats in play, and the repayment of the winner's loan.
struct RoundWon {
  std::string text;
  int seat = 0;
  int round = 0;
  long collected = 0;
  long repaid = 0;
};

// The next ante: by the computer ("Dr. No sets ante at 25"), and announced ("Minimum bet is
// now 11") whoever set it.
enum class AnteBy { Computer, Announced };
struct AnteSet {
  std::string text;
  long ante = 0;
  AnteBy by = AnteBy::Announced;
};

// The winner's new-ante question follows as line input.
struct AnteAsked {
  int seat = 0;
};

struct GameOver {
  std::string text;  // "GAME OVER."
};

// The Hall of Fame: its title and headings, and each record shown (place 1 to 5).
struct FameShown {
  std::string title;     // "HALL OF FAME"
  std::string headings;  // "Player, Round, # of Players"
};
struct FameRecord {
  int place = 0;
  std::string name;
  int round = 0;
  int players = 0;
};
// A notice on row 11, with the game waiting or about to go on: the wait for a file's lock
// (the Hall of Fame's), a table not saved.
struct Notice {
  std::string text;
};

// A notice of the saved game on the message line ("Game NOT saved: ...", "Saved game cannot
// be read; ...", "Saved game could not be removed: ..."); a key is awaited after it.
struct SavedGameNotice {
  std::string text;
};

}  // namespace event

using event::AnteBy;
using event::BoardCell;
using event::Roller;

using GameEvent =
    std::variant<event::Title, event::Question, event::Message, event::RollPrompt,
                 event::ChoicePrompt, event::Rolled, event::ThreeSetAside, event::DieChosen,
                 event::TrayErased, event::PerfectScore, event::CannotBeat, event::BoardShown,
                 event::CellChanged, event::RoundWon, event::AnteSet, event::AnteAsked,
                 event::GameOver, event::FameShown, event::FameRecord, event::Notice,
                 event::SavedGameNotice>;

enum class WaitKind { ForKey, ForTime };

// Follows what the game does through the console: the events it tells, its waits, and the
// keys and lines it takes. Every call has a default that does nothing, so that a watcher
// overrides only what it follows. Attached with Console::Attach.
class ConsoleWatcher {
 public:
  virtual ~ConsoleWatcher() = default;
  // The game drew what `event` tells.
  virtual void Told(const GameEvent& /*event*/) {}
  // The game is about to block: for a key (line input's keys included), or until a deadline.
  // The screen is shown right after.
  virtual void Waiting(WaitKind /*kind*/) {}
  // The game took a key outside line input.
  virtual void KeyTaken(Key /*key*/) {}
  // Line input: its prompt with "? " is written (`prompt` is the text written on its row since
  // the cursor last moved there); a character typed and echoed; the last one erased; the line
  // ended (by Enter, or by Esc where Esc quits).
  virtual void LineStarted(std::string_view /*prompt*/) {}
  virtual void LineTyped(std::uint8_t /*ch*/) {}
  virtual void LineErased() {}
  virtual void LineEnded() {}
};

}  // namespace vondalix
