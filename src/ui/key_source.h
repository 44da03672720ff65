#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/clock.h"

namespace vondalix {

// One key press as the console reads it: an ordinary key is its code page 437 character;
// an extended key is code 0 followed by its scan code.
struct Key {
  std::uint8_t code = 0;
  std::uint8_t scan = 0;

  static constexpr Key Char(std::uint8_t c) { return Key{c, 0}; }
  static constexpr Key Extended(std::uint8_t scanCode) { return Key{0, scanCode}; }
  constexpr bool IsExtended() const { return code == 0; }
  // True for the ordinary key that gives character `c`.
  constexpr bool Is(char c) const { return !IsExtended() && code == static_cast<std::uint8_t>(c); }
  // True for either case of a letter.
  constexpr bool IsLetter(char upper) const {
    return Is(upper) || Is(static_cast<char>(upper - 'A' + 'a'));
  }
  constexpr bool operator==(const Key&) const = default;
};

namespace keys {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEscape = 27;

// Scan codes of extended keys.
inline constexpr std::uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kInsert = 82;
inline constexpr std::uint8_t kDelete = 83;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
}  // namespace keys

// Why the program ends at once. A hang-up (SIGHUP, SIGTERM, end of input, a read error) may
// cost a game in progress, which is then saved; an interrupt (SIGINT, SIGQUIT) never saves.
enum class EndCause { Interrupt, HangUp };

// Thrown out of a wait when the program must end at once. It unwinds the game to the host,
// which restores the terminal, writes `note` (if any) to stderr and then dies by `signal`, or
// exits with `status` when there is none (or the signal did not end it).
struct ProgramEnd {
  int status = 0;
  int signal = 0;
  EndCause cause = EndCause::Interrupt;
  std::string note;
};

// What a prompt asks. A host where several people type (a table) routes keys by it and says
// whose turn it is; the local hosts ignore it.
enum class Prompt {
  AnyKey,         // the title's "Press any key to continue"
  ColourMonitor,  // "Do you have a color monitor?"
  Menu,
  PlayerCount,
  StartingMoney,
  Name,  // "Name of Player # k", and "And your name is" against the computer
  Roll,
  DieChoice,  // asked again after an illegal move
  Loan,
  NewAnte,
  SaveGame,
  PlayAgain,
  Notice,  // a message-line notice that waits for a key
};

// Who answers a wait for a key or a line: the table's host (`kHost`) or seat 1 to 6. At a Roll
// or NewAnte prompt the host's Esc leaves the game as well, whoever's turn it is.
struct PromptOwner {
  static constexpr int kHost = 0;
  Prompt prompt = Prompt::AnyKey;
  int seat = kHost;

  static constexpr PromptOwner Host(Prompt prompt) { return PromptOwner{prompt, kHost}; }
  static constexpr PromptOwner Seat(Prompt prompt, int seat) { return PromptOwner{prompt, seat}; }
  constexpr bool operator==(const PromptOwner&) const = default;
};

// Whether the keys the console holds typed ahead may answer the prompt that begins.
enum class TypeAhead { Kept, Dropped };

// The keyboard. Keys come in the order they were typed.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // A prompt of `owner` begins: until PromptEnded, WaitKey reads its answer. A host with one
  // keyboard has one type-ahead for everyone and keeps it (the default). A table keeps one
  // queue for each participant, empties all but the owner's, and answers Dropped when what the
  // console holds typed ahead was another participant's.
  virtual TypeAhead PromptBegins(const PromptOwner& /*owner*/) { return TypeAhead::Kept; }
  // The prompt has its answer (or the program ends): keys typed until the next prompt wait in
  // their typists' queues.
  virtual void PromptEnded() {}
  // Blocks until a key is there (returned) or the monotonic `deadline` has passed (nullopt).
  // Without a deadline, waits for a key however long it takes. A deadline already past polls.
  // May throw ProgramEnd. After a hang-up end the keyboard is gone: a later wait with a
  // deadline reads nothing and returns at the deadline, one without throws that end again.
  virtual std::optional<Key> WaitKey(std::optional<Micros> deadline) = 0;
};

}  // namespace vondalix
